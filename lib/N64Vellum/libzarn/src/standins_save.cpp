// Stand-ins for save memory until it is built: nothing is loaded and no writer runs.
#include "zarn/save.hpp"

namespace zarn {

void save_start(uint8_t*) {}
void save_writer_join() {}

} // namespace zarn
