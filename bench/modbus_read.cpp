// The anchor for one reading from the command line: a plain libmodbus master
// that opens the device, reads the four registers once, prints them and ends.
//
//   envpanel-bench-modbus-read DEVICE BAUD
#include <modbus.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: envpanel-bench-modbus-read DEVICE BAUD\n");
        return 2;
    }
    modbus_t *ctx = modbus_new_rtu(argv[1], std::atoi(argv[2]), 'N', 8, 1);
    if (!ctx || modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "envpanel-bench-modbus-read: %s\n", modbus_strerror(errno));
        return 1;
    }
    modbus_set_slave(ctx, 1);
    std::uint16_t regs[4] = {};
    const int got = modbus_read_registers(ctx, 0, 4, regs);
    if (got == 4)
        std::printf("%u %u %u %u\n", regs[0], regs[1], regs[2], regs[3]);
    else
        std::fprintf(stderr, "envpanel-bench-modbus-read: %s\n", modbus_strerror(errno));
    modbus_close(ctx);
    modbus_free(ctx);
    return got == 4 ? 0 : 1;
}
