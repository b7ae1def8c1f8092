#!/usr/bin/python3
"""A pymodbus client polling as fast as it can for a bounded time, for the tests.

Reads COUNT holding registers from START of unit 1 and compares each answer
with EXPECT; prints "polls N wrong M failed K" at the end and exits 0 only when
every poll was answered right.
"""
import argparse
import sys
import time

from pymodbus.client import ModbusTcpClient


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--seconds", type=float, required=True)
    parser.add_argument("--start", type=int, default=2)
    parser.add_argument("--expect", default="100,450")
    args = parser.parse_args()
    expect = [int(value) for value in args.expect.split(",")]
    client = ModbusTcpClient("127.0.0.1", port=args.port, timeout=3, retries=0)
    if not client.connect():
        print("cannot connect", file=sys.stderr)
        return 2
    polls = wrong = failed = 0
    end = time.monotonic() + args.seconds
    while time.monotonic() < end:
        reply = client.read_holding_registers(args.start, len(expect), slave=1)
        polls += 1
        if reply.isError():
            failed += 1
        elif reply.registers != expect:
            wrong += 1
            print("wrong:", reply.registers, file=sys.stderr)
    client.close()
    print(f"polls {polls} wrong {wrong} failed {failed}", flush=True)
    return 0 if polls > 0 and wrong == 0 and failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
