#!/usr/bin/python3
"""A Modbus TCP server (pymodbus) holding the board's registers, for the tests.

Unit 1 holds the four readings from register 0 on; unit 250 answers the
address read with 1, as every board does. Another unit is not answered, or with
--missing exception answered with exception 0B as a gateway does. Prints
"ready PORT" once it listens on 127.0.0.1 (at a free port unless --port), then
serves until SIGTERM.
"""
import argparse
import asyncio
import signal
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server import StartAsyncTcpServer


class GatewayContext(ModbusServerContext):
    """Takes a request for any unit, so that one it does not hold is answered
    with exception 0B (the target did not respond), as a gateway answers."""

    def slaves(self):
        return list(range(256))


def unit(registers):
    block = ModbusSequentialDataBlock(0, registers + [0] * (16 - len(registers)))
    return ModbusSlaveContext(hr=block, ir=block, zero_mode=True)


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--registers", default="0929,11D7,0064,01C2")
    parser.add_argument("--missing", choices=["silent", "exception"], default="silent")
    # A gateway switched on again listens where it did, its last connections
    # still waiting out their close.
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    registers = [int(word, 16) for word in args.registers.split(",")]
    holder = GatewayContext if args.missing == "exception" else ModbusServerContext
    context = holder(slaves={1: unit(registers), 250: unit([1])}, single=False)
    server = await StartAsyncTcpServer(context=context, address=("127.0.0.1", args.port),
                                       defer_start=True, allow_reuse_address=True,
                                       ignore_missing_slaves=args.missing == "silent")
    loop = asyncio.get_running_loop()
    stopped = loop.create_future()
    loop.add_signal_handler(signal.SIGTERM, lambda: stopped.done() or stopped.set_result(True))
    task = asyncio.create_task(server.serve_forever())
    await server.serving
    print("ready", server.server.sockets[0].getsockname()[1], flush=True)
    await stopped
    await server.shutdown()
    task.cancel()


if __name__ == "__main__":
    asyncio.run(main())
    sys.exit(0)
