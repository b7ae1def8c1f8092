#!/usr/bin/python3
"""A standard Modbus RTU slave (pymodbus) on a serial device, for the tests.

It holds the four measurement registers at 0..3 and a register at 0x0B00, and
answers a write there with the standard echo. With --moves the write also
moves it to the address written, as a board does; without, it stays where it is.
Prints "ready" on standard output once it listens.
"""

import argparse
import asyncio
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.server.async_io import ModbusSerialServer

ADDRESS_REGISTER = 0x0B00
WRITE_REGISTER = 6


class MovingSlave(ModbusSlaveContext):
    """A slave whose write to the address register gives it that address."""

    def __init__(self, server_context_holder, moves, **kwargs):
        super().__init__(**kwargs)
        self.holder = server_context_holder
        self.moves = moves

    def setValues(self, fc_as_hex, address, values):  # pylint: disable=invalid-name
        super().setValues(fc_as_hex, address, values)
        if not (self.moves and fc_as_hex == WRITE_REGISTER and address == ADDRESS_REGISTER and values):
            return
        context = self.holder[0]
        for unit in context.slaves():
            if context[unit] is self and unit != values[0]:
                # The echo still goes out from the old address: the server
                # answers with the request's unit id.
                del context[unit]
                context[values[0]] = self
                return


async def serve(arguments):
    registers = [0] * (ADDRESS_REGISTER + 1)
    registers[0:4] = arguments.values
    registers[ADDRESS_REGISTER] = arguments.unit
    holder = []
    slave = MovingSlave(holder, arguments.moves, hr=ModbusSequentialDataBlock(0, registers), zero_mode=True)
    context = ModbusServerContext(slaves={arguments.unit: slave}, single=False)
    holder.append(context)
    server = ModbusSerialServer(context, framer=ModbusRtuFramer, port=arguments.device,
                                baudrate=arguments.baud, timeout=0.005)
    await server.start()
    if server.transport is None:
        print(f"pymodbus-slave: {arguments.device}: cannot open", file=sys.stderr)
        return 1
    print("ready", flush=True)
    await server.serve_forever()
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--device", required=True)
    parser.add_argument("--unit", type=int, default=1)
    parser.add_argument("--baud", type=int, default=9600)
    parser.add_argument("--moves", action="store_true")
    parser.add_argument("--values", type=int, nargs=4, default=[2345, 4567, 100, 450])
    try:
        return asyncio.run(serve(parser.parse_args()))
    except KeyboardInterrupt:
        return 0


if __name__ == "__main__":
    sys.exit(main())
