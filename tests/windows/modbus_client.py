#!/usr/bin/python3
"""A Modbus TCP client of the line's server, for the tests under wine.

Asks the server on 127.0.0.1:PORT once for each of: the four registers of
unit 1, the address read (unit 250, register 0), a register write (refused
while writes are not allowed), a read of 126 registers (more than a request
may ask) and the four registers of unit 2, where no board answers; prints one
line for each, the registers or the exception code.
"""
import argparse
import sys

from pymodbus.client import ModbusTcpClient


def shown(name, reply):
    if reply.isError():
        code = getattr(reply, "exception_code", None)
        return f"{name}: exception {code}" if code is not None else f"{name}: {reply}"
    if hasattr(reply, "registers"):
        return f"{name}: " + " ".join(str(value) for value in reply.registers)
    return f"{name}: written"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    args = parser.parse_args()
    client = ModbusTcpClient("127.0.0.1", port=args.port, timeout=5, retries=0)
    if not client.connect():
        print("cannot connect", file=sys.stderr)
        return 2
    print(shown("registers", client.read_holding_registers(0, 4, slave=1)))
    print(shown("address", client.read_holding_registers(0, 1, slave=250)))
    print(shown("write", client.write_register(0, 1234, slave=1)))
    print(shown("long read", client.read_holding_registers(0, 126, slave=1)))
    print(shown("unit 2", client.read_holding_registers(0, 4, slave=2)))
    client.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
