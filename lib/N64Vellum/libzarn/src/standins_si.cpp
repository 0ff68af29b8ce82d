// Stand-ins for the serial bus until it is built: no controller is present.
#include "zarn/si.hpp"

namespace zarn {

void os_cont_init(uint8_t* rdram, RegisterContext* ctx) {
    rdram_write_u8(rdram, arg_u32(rdram, ctx, 1), 0);
    set_result_u32(ctx, 0);
}
void si_device_busy(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }
void si_raw_dma(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }

} // namespace zarn
