// The SDK routines of the main segment, by game address, each with its descriptive name beside it,
// and the few helpers they share.
#pragma once

#include <bit>
#include <cstdint>

#include "../../shared.hpp"

// ---- memory, random numbers, 64-bit arithmetic ----
void func_80012280(uint8_t* rdram, RegisterContext* ctx);
void func_80012750(uint8_t* rdram, RegisterContext* ctx);
void func_80013330(uint8_t* rdram, RegisterContext* ctx);
void func_80013B10(uint8_t* rdram, RegisterContext* ctx);
void func_80013B3C(uint8_t* rdram, RegisterContext* ctx);
void func_80013B78(uint8_t* rdram, RegisterContext* ctx);
void func_80013BB4(uint8_t* rdram, RegisterContext* ctx);
void func_80013BE0(uint8_t* rdram, RegisterContext* ctx);
void func_80013C1C(uint8_t* rdram, RegisterContext* ctx);
void func_80013C78(uint8_t* rdram, RegisterContext* ctx);
void func_80013CA8(uint8_t* rdram, RegisterContext* ctx);
void func_80013D08(uint8_t* rdram, RegisterContext* ctx);
void func_80013DA4(uint8_t* rdram, RegisterContext* ctx);

// ---- matrix formats and basic operations ----
void func_800138A0(uint8_t* rdram, RegisterContext* ctx);
void func_80013A58(uint8_t* rdram, RegisterContext* ctx);
void func_800139A0(uint8_t* rdram, RegisterContext* ctx);
void func_80013800(uint8_t* rdram, RegisterContext* ctx);
void func_8001CF40(uint8_t* rdram, RegisterContext* ctx);
void func_80013FE0(uint8_t* rdram, RegisterContext* ctx);
void func_80014080(uint8_t* rdram, RegisterContext* ctx);
void func_800141F0(uint8_t* rdram, RegisterContext* ctx);
void func_80014280(uint8_t* rdram, RegisterContext* ctx);

// ---- sine, cosine and the matrix builders ----
void func_8001D1A0(uint8_t* rdram, RegisterContext* ctx);
void func_8001D360(uint8_t* rdram, RegisterContext* ctx);
void func_8001C3B0(uint8_t* rdram, RegisterContext* ctx);
void func_8001C640(uint8_t* rdram, RegisterContext* ctx);
void func_8001CFE0(uint8_t* rdram, RegisterContext* ctx);
void func_8001C970(uint8_t* rdram, RegisterContext* ctx);
void func_8001CB80(uint8_t* rdram, RegisterContext* ctx);
void func_8001CD20(uint8_t* rdram, RegisterContext* ctx);
void func_80013A28(uint8_t* rdram, RegisterContext* ctx);
void func_80013848(uint8_t* rdram, RegisterContext* ctx);
void func_8001CF94(uint8_t* rdram, RegisterContext* ctx);
void func_8001C5E0(uint8_t* rdram, RegisterContext* ctx);
void func_8001C8F8(uint8_t* rdram, RegisterContext* ctx);
void func_8001D134(uint8_t* rdram, RegisterContext* ctx);
void func_8001CB30(uint8_t* rdram, RegisterContext* ctx);
void func_8001CCCC(uint8_t* rdram, RegisterContext* ctx);
void func_8001CED0(uint8_t* rdram, RegisterContext* ctx);

// ---- video context and task remnants ----
void func_80014390(uint8_t* rdram, RegisterContext* ctx);
void func_800129B8(uint8_t* rdram, RegisterContext* ctx);
void func_80012F70(uint8_t* rdram, RegisterContext* ctx);

// ---- dormant OS internals ----
void func_8001D4D0(uint8_t* rdram, RegisterContext* ctx);
void func_8001D4E0(uint8_t* rdram, RegisterContext* ctx);
void func_8001D5A0(uint8_t* rdram, RegisterContext* ctx);
void func_8001DA9C(uint8_t* rdram, RegisterContext* ctx);
void func_8001DBCC(uint8_t* rdram, RegisterContext* ctx);
void func_8001DD24(uint8_t* rdram, RegisterContext* ctx);
void func_8001DEB0(uint8_t* rdram, RegisterContext* ctx);
void func_8001F4C0(uint8_t* rdram, RegisterContext* ctx);
void func_80026640(uint8_t* rdram, RegisterContext* ctx);
void func_8001DAE4(uint8_t* rdram, RegisterContext* ctx);
void func_8001DD14(uint8_t* rdram, RegisterContext* ctx);
void func_8001DCCC(uint8_t* rdram, RegisterContext* ctx);
void func_8001DF70(uint8_t* rdram, RegisterContext* ctx);
void func_8001E930(uint8_t* rdram, RegisterContext* ctx);
void func_800263A0(uint8_t* rdram, RegisterContext* ctx);
void func_800265F0(uint8_t* rdram, RegisterContext* ctx);
void func_8001D500(uint8_t* rdram, RegisterContext* ctx);
void func_8001D550(uint8_t* rdram, RegisterContext* ctx);
void func_8001DF10(uint8_t* rdram, RegisterContext* ctx);
void func_8001DFB0(uint8_t* rdram, RegisterContext* ctx);
void func_8001E0B0(uint8_t* rdram, RegisterContext* ctx);
void func_8001E100(uint8_t* rdram, RegisterContext* ctx);
void func_8001E144(uint8_t* rdram, RegisterContext* ctx);
void func_8001E190(uint8_t* rdram, RegisterContext* ctx);
void func_8001E270(uint8_t* rdram, RegisterContext* ctx);
void func_8001E4A0(uint8_t* rdram, RegisterContext* ctx);
void func_8001EA80(uint8_t* rdram, RegisterContext* ctx);
void func_800264A0(uint8_t* rdram, RegisterContext* ctx);
void func_800265A0(uint8_t* rdram, RegisterContext* ctx);
void func_80026500(uint8_t* rdram, RegisterContext* ctx);
void func_80026550(uint8_t* rdram, RegisterContext* ctx);
void func_8001EAB0(uint8_t* rdram, RegisterContext* ctx);
void func_8001EB3C(uint8_t* rdram, RegisterContext* ctx);
void func_8001ECB4(uint8_t* rdram, RegisterContext* ctx);
void func_8001ED28(uint8_t* rdram, RegisterContext* ctx);
void func_800240C0(uint8_t* rdram, RegisterContext* ctx);
void func_8001EEB0(uint8_t* rdram, RegisterContext* ctx);
void func_8001F000(uint8_t* rdram, RegisterContext* ctx);
void func_8001EFF0(uint8_t* rdram, RegisterContext* ctx);
void func_8001F370(uint8_t* rdram, RegisterContext* ctx);
void func_8001F380(uint8_t* rdram, RegisterContext* ctx);
void func_8001F390(uint8_t* rdram, RegisterContext* ctx);
void func_8001F3D0(uint8_t* rdram, RegisterContext* ctx);
void func_8001F460(uint8_t* rdram, RegisterContext* ctx);
void func_8001F490(uint8_t* rdram, RegisterContext* ctx);
void func_8001D4F0(uint8_t* rdram, RegisterContext* ctx);
void func_80025B20(uint8_t* rdram, RegisterContext* ctx);
void func_800262AC(uint8_t* rdram, RegisterContext* ctx);
void func_800261C4(uint8_t* rdram, RegisterContext* ctx);

// ---- controller serial interface, pak block I/O, Rumble Pak motor ----
void func_80017D30(uint8_t* rdram, RegisterContext* ctx);
void func_800185E0(uint8_t* rdram, RegisterContext* ctx);
void func_80018664(uint8_t* rdram, RegisterContext* ctx);
void func_800183C0(uint8_t* rdram, RegisterContext* ctx);
void func_8001844C(uint8_t* rdram, RegisterContext* ctx);
void func_80017C38(uint8_t* rdram, RegisterContext* ctx);
void func_800184F4(uint8_t* rdram, RegisterContext* ctx);
void func_80017B68(uint8_t* rdram, RegisterContext* ctx);
void func_80024250(uint8_t* rdram, RegisterContext* ctx);
void func_800242A0(uint8_t* rdram, RegisterContext* ctx);
void func_800242E4(uint8_t* rdram, RegisterContext* ctx);
void func_80024310(uint8_t* rdram, RegisterContext* ctx);
void func_800243C0(uint8_t* rdram, RegisterContext* ctx);
void func_80024490(uint8_t* rdram, RegisterContext* ctx);
void func_80024694(uint8_t* rdram, RegisterContext* ctx);
void func_800247F0(uint8_t* rdram, RegisterContext* ctx);
void func_80024A0C(uint8_t* rdram, RegisterContext* ctx);
void func_80024B50(uint8_t* rdram, RegisterContext* ctx);
void func_80024C34(uint8_t* rdram, RegisterContext* ctx);
void func_80024CF4(uint8_t* rdram, RegisterContext* ctx);
void func_800181F0(uint8_t* rdram, RegisterContext* ctx);
void func_80017F08(uint8_t* rdram, RegisterContext* ctx);
void func_80017DA0(uint8_t* rdram, RegisterContext* ctx);
void func_80018074(uint8_t* rdram, RegisterContext* ctx);

// ---- Controller Pak volume ----
void func_80018690(uint8_t* rdram, RegisterContext* ctx);
void func_80018E50(uint8_t* rdram, RegisterContext* ctx);
void func_80018F10(uint8_t* rdram, RegisterContext* ctx);
void func_80019310(uint8_t* rdram, RegisterContext* ctx);
void func_800199D4(uint8_t* rdram, RegisterContext* ctx);
void func_80019B88(uint8_t* rdram, RegisterContext* ctx);
void func_80018900(uint8_t* rdram, RegisterContext* ctx);
void func_80019D70(uint8_t* rdram, RegisterContext* ctx);
void func_8001A1F4(uint8_t* rdram, RegisterContext* ctx);
void func_8001A458(uint8_t* rdram, RegisterContext* ctx);
void func_8001A520(uint8_t* rdram, RegisterContext* ctx);
void func_8001A6E0(uint8_t* rdram, RegisterContext* ctx);
void func_8001A9C0(uint8_t* rdram, RegisterContext* ctx);
void func_8001ABF8(uint8_t* rdram, RegisterContext* ctx);
void func_8001ACF0(uint8_t* rdram, RegisterContext* ctx);
void func_8001ADEC(uint8_t* rdram, RegisterContext* ctx);
void func_8001B1F0(uint8_t* rdram, RegisterContext* ctx);
void func_8001B2B0(uint8_t* rdram, RegisterContext* ctx);
void func_8001B6F0(uint8_t* rdram, RegisterContext* ctx);
void func_8001B840(uint8_t* rdram, RegisterContext* ctx);
void func_8001B990(uint8_t* rdram, RegisterContext* ctx);
void func_80018BF0(uint8_t* rdram, RegisterContext* ctx);
void func_8001B3B0(uint8_t* rdram, RegisterContext* ctx);
void func_8001B550(uint8_t* rdram, RegisterContext* ctx);
void func_8001B620(uint8_t* rdram, RegisterContext* ctx);
void func_80024D90(uint8_t* rdram, RegisterContext* ctx);
void func_80024DEC(uint8_t* rdram, RegisterContext* ctx);
void func_80024E54(uint8_t* rdram, RegisterContext* ctx);
void func_8002526C(uint8_t* rdram, RegisterContext* ctx);
void func_80025404(uint8_t* rdram, RegisterContext* ctx);
void func_80025660(uint8_t* rdram, RegisterContext* ctx);
void func_8002575C(uint8_t* rdram, RegisterContext* ctx);
void func_80025A7C(uint8_t* rdram, RegisterContext* ctx);

// The descriptive names, so either spelling finds the code.
namespace sdk {
inline constexpr TranslatedFunc gu_random = func_80012280;
inline constexpr TranslatedFunc os_bzero = func_80012750;
inline constexpr TranslatedFunc os_bcopy = func_80013330;
inline constexpr TranslatedFunc math64_ushr = func_80013B10;
inline constexpr TranslatedFunc math64_urem = func_80013B3C;
inline constexpr TranslatedFunc math64_udiv = func_80013B78;
inline constexpr TranslatedFunc math64_shl = func_80013BB4;
inline constexpr TranslatedFunc math64_urem2 = func_80013BE0;
inline constexpr TranslatedFunc math64_div = func_80013C1C;
inline constexpr TranslatedFunc math64_mul = func_80013C78;
inline constexpr TranslatedFunc math64_udivrem16 = func_80013CA8;
inline constexpr TranslatedFunc math64_mod = func_80013D08;
inline constexpr TranslatedFunc math64_shr = func_80013DA4;

inline constexpr TranslatedFunc gu_mtx_f2l = func_800138A0;
inline constexpr TranslatedFunc gu_mtx_l2f = func_80013A58;
inline constexpr TranslatedFunc gu_mtx_ident_f = func_800139A0;
inline constexpr TranslatedFunc gu_translate_f = func_80013800;
inline constexpr TranslatedFunc gu_scale_f = func_8001CF40;
inline constexpr TranslatedFunc gu_mtx_xfm_f = func_80013FE0;
inline constexpr TranslatedFunc gu_mtx_cat_f = func_80014080;
inline constexpr TranslatedFunc gu_normalize = func_800141F0;
inline constexpr TranslatedFunc gu_sqrtf = func_80014280;

inline constexpr TranslatedFunc gu_sinf = func_8001D1A0;
inline constexpr TranslatedFunc gu_cosf = func_8001D360;
inline constexpr TranslatedFunc gu_perspective_f = func_8001C3B0;
inline constexpr TranslatedFunc gu_look_at_f = func_8001C640;
inline constexpr TranslatedFunc gu_ortho_f = func_8001CFE0;
inline constexpr TranslatedFunc gu_align_f = func_8001C970;
inline constexpr TranslatedFunc gu_rotate_rpy_f = func_8001CB80;
inline constexpr TranslatedFunc gu_position_f = func_8001CD20;
inline constexpr TranslatedFunc gu_mtx_ident = func_80013A28;
inline constexpr TranslatedFunc gu_translate = func_80013848;
inline constexpr TranslatedFunc gu_scale = func_8001CF94;
inline constexpr TranslatedFunc gu_perspective = func_8001C5E0;
inline constexpr TranslatedFunc gu_look_at = func_8001C8F8;
inline constexpr TranslatedFunc gu_ortho = func_8001D134;
inline constexpr TranslatedFunc gu_align = func_8001CB30;
inline constexpr TranslatedFunc gu_rotate_rpy = func_8001CCCC;
inline constexpr TranslatedFunc gu_position = func_8001CED0;

inline constexpr TranslatedFunc os_vi_set_yscale = func_80014390;
inline constexpr TranslatedFunc os_vi_manager_thread = func_800129B8;
inline constexpr TranslatedFunc os_sp_task_to_physical = func_80012F70;

inline constexpr TranslatedFunc sdk_noop = func_80026640;
inline constexpr TranslatedFunc exception_post_event = func_8001DAE4;
inline constexpr TranslatedFunc thread_queue_pop = func_8001DD14;
inline constexpr TranslatedFunc thread_queue_insert = func_8001DCCC;
inline constexpr TranslatedFunc thread_queue_remove = func_8001DF70;
inline constexpr TranslatedFunc os_jam_mesg = func_8001E930;
inline constexpr TranslatedFunc thread_destroy = func_800263A0;
inline constexpr TranslatedFunc thread_yield = func_800265F0;
inline constexpr TranslatedFunc si_raw_read_io = func_8001D500;
inline constexpr TranslatedFunc si_raw_write_io = func_8001D550;
inline constexpr TranslatedFunc pi_raw_read_io = func_8001DF10;
inline constexpr TranslatedFunc drive_rom_init = func_8001DFB0;
inline constexpr TranslatedFunc pi_create_access_queue = func_8001E0B0;
inline constexpr TranslatedFunc pi_get_access = func_8001E100;
inline constexpr TranslatedFunc pi_release_access = func_8001E144;
inline constexpr TranslatedFunc pi_raw_start_dma = func_8001E190;
inline constexpr TranslatedFunc epi_raw_start_dma = func_8001E270;
inline constexpr TranslatedFunc pi_dev_mgr_thread = func_8001E4A0;
inline constexpr TranslatedFunc pi_get_cmd_queue = func_8001EA80;
inline constexpr TranslatedFunc int_mask_clear = func_800264A0;
inline constexpr TranslatedFunc int_mask_set = func_800265A0;
inline constexpr TranslatedFunc epi_raw_write_io = func_80026500;
inline constexpr TranslatedFunc epi_raw_read_io = func_80026550;
inline constexpr TranslatedFunc timer_services_init = func_8001EAB0;
inline constexpr TranslatedFunc timer_interrupt = func_8001EB3C;
inline constexpr TranslatedFunc timer_set_interrupt = func_8001ECB4;
inline constexpr TranslatedFunc timer_insert = func_8001ED28;
inline constexpr TranslatedFunc os_set_timer = func_800240C0;
inline constexpr TranslatedFunc vi_init = func_8001EEB0;
inline constexpr TranslatedFunc vi_swap_context = func_8001F000;
inline constexpr TranslatedFunc vi_get_current_context = func_8001EFF0;
inline constexpr TranslatedFunc sp_get_status = func_8001F370;
inline constexpr TranslatedFunc sp_set_status = func_8001F380;
inline constexpr TranslatedFunc sp_set_pc = func_8001F390;
inline constexpr TranslatedFunc sp_raw_start_dma = func_8001F3D0;
inline constexpr TranslatedFunc sp_device_busy = func_8001F460;
inline constexpr TranslatedFunc dp_device_busy = func_8001F490;
inline constexpr TranslatedFunc os_set_fpu_rounding = func_8001D4F0;
inline constexpr TranslatedFunc dd_interrupt = func_80025B20;
inline constexpr TranslatedFunc dd_post_event = func_800262AC;
inline constexpr TranslatedFunc dd_reset_ack = func_800261C4;

inline constexpr TranslatedFunc os_cont_set_ch = func_80017D30;
inline constexpr TranslatedFunc os_cont_start_query = func_800185E0;
inline constexpr TranslatedFunc os_cont_get_query = func_80018664;
inline constexpr TranslatedFunc os_cont_start_read_data = func_800183C0;
inline constexpr TranslatedFunc os_cont_get_read_data = func_8001844C;
inline constexpr TranslatedFunc cont_pack_status_request = func_80017C38;
inline constexpr TranslatedFunc cont_pack_read_request = func_800184F4;
inline constexpr TranslatedFunc cont_get_status_replies = func_80017B68;
inline constexpr TranslatedFunc si_create_access_queue = func_80024250;
inline constexpr TranslatedFunc si_get_access = func_800242A0;
inline constexpr TranslatedFunc si_release_access = func_800242E4;
inline constexpr TranslatedFunc pak_address_crc = func_80024310;
inline constexpr TranslatedFunc pak_data_crc = func_800243C0;
inline constexpr TranslatedFunc pak_ram_write = func_80024490;
inline constexpr TranslatedFunc pak_pack_write_request = func_80024694;
inline constexpr TranslatedFunc pak_ram_read = func_800247F0;
inline constexpr TranslatedFunc pak_pack_read_request = func_80024A0C;
inline constexpr TranslatedFunc pak_get_status = func_80024B50;
inline constexpr TranslatedFunc pak_pack_status_request = func_80024C34;
inline constexpr TranslatedFunc pak_get_status_reply = func_80024CF4;
inline constexpr TranslatedFunc os_motor_init = func_800181F0;
inline constexpr TranslatedFunc os_motor_start = func_80017F08;
inline constexpr TranslatedFunc os_motor_stop = func_80017DA0;
inline constexpr TranslatedFunc motor_build_block = func_80018074;

inline constexpr TranslatedFunc pak_init = func_80018690;
inline constexpr TranslatedFunc pak_open_and_check = func_80018E50;
inline constexpr TranslatedFunc pak_reformat = func_80018F10;
inline constexpr TranslatedFunc pak_check = func_80019310;
inline constexpr TranslatedFunc pak_check_ref_map = func_800199D4;
inline constexpr TranslatedFunc pak_check_ref_count = func_80019B88;
inline constexpr TranslatedFunc pak_file_state = func_80018900;
inline constexpr TranslatedFunc pak_file_allocate = func_80019D70;
inline constexpr TranslatedFunc pak_alloc_pages = func_8001A1F4;
inline constexpr TranslatedFunc pak_clear_page = func_8001A458;
inline constexpr TranslatedFunc pak_file_find = func_8001A520;
inline constexpr TranslatedFunc pak_file_delete = func_8001A6E0;
inline constexpr TranslatedFunc pak_release_pages = func_8001A9C0;
inline constexpr TranslatedFunc pak_page_sum = func_8001ABF8;
inline constexpr TranslatedFunc pak_next_page = func_8001ACF0;
inline constexpr TranslatedFunc pak_file_read_write = func_8001ADEC;
inline constexpr TranslatedFunc pak_get_label = func_8001B1F0;
inline constexpr TranslatedFunc pak_set_label = func_8001B2B0;
inline constexpr TranslatedFunc pak_free_blocks = func_8001B6F0;
inline constexpr TranslatedFunc pak_file_count = func_8001B840;
inline constexpr TranslatedFunc pak_file_resize = func_8001B990;
inline constexpr TranslatedFunc pak_repair_id = func_80018BF0;
inline constexpr TranslatedFunc pak_query_inserted = func_8001B3B0;
inline constexpr TranslatedFunc pak_pack_status_requests = func_8001B550;
inline constexpr TranslatedFunc pak_get_status_replies = func_8001B620;
inline constexpr TranslatedFunc pak_byte_sum = func_80024D90;
inline constexpr TranslatedFunc pak_id_checksum = func_80024DEC;
inline constexpr TranslatedFunc pak_id_rebuild = func_80024E54;
inline constexpr TranslatedFunc pak_id_from_backup = func_8002526C;
inline constexpr TranslatedFunc pak_read_id = func_80025404;
inline constexpr TranslatedFunc pak_id_changed = func_80025660;
inline constexpr TranslatedFunc pak_inode_read_write = func_8002575C;
inline constexpr TranslatedFunc pak_select_bank = func_80025A7C;

// The raw SI transfer the serial routines use: the runtime's, or a scripted device in tests
// (null restores the runtime's).
void set_si_raw_dma(TranslatedFunc transfer);
uint32_t si_block_transfer(uint8_t* rdram, RegisterContext* ctx, uint32_t direction, uint32_t block);
// The status replies of the controller channels in a block (8-byte entries from its start) into
// os_cont_status records, and the pattern of the channels that answered.
void collect_status_replies(uint8_t* rdram, uint32_t block, uint32_t pattern_at, uint32_t status);

// One pak block through the SI, as pak_ram_read and pak_ram_write do it (result codes 0, 1, 2, 4).
uint32_t pak_block_read(uint8_t* rdram, RegisterContext* ctx, uint32_t queue, uint32_t channel, uint32_t block,
                        uint32_t buffer);
uint32_t pak_block_write(uint8_t* rdram, RegisterContext* ctx, uint32_t queue, uint32_t channel, uint32_t block,
                         uint32_t data, uint32_t force);

} // namespace sdk

// ---- audio library: records, heap, lists and pools; bank files; event queue; filters and buses ----
void func_800143F0(uint8_t* rdram, RegisterContext* ctx);
void func_80014590(uint8_t* rdram, RegisterContext* ctx);
void func_800145C0(uint8_t* rdram, RegisterContext* ctx);
void func_80014650(uint8_t* rdram, RegisterContext* ctx);
void func_800146C0(uint8_t* rdram, RegisterContext* ctx);
void func_800147B4(uint8_t* rdram, RegisterContext* ctx);
void func_800148B8(uint8_t* rdram, RegisterContext* ctx);
void func_80017298(uint8_t* rdram, RegisterContext* ctx);
void func_800172F0(uint8_t* rdram, RegisterContext* ctx);
void func_80017328(uint8_t* rdram, RegisterContext* ctx);
void func_80017388(uint8_t* rdram, RegisterContext* ctx);
void func_800173A0(uint8_t* rdram, RegisterContext* ctx);
void func_80020ED0(uint8_t* rdram, RegisterContext* ctx);
void func_80020F7C(uint8_t* rdram, RegisterContext* ctx);
void func_80020FEC(uint8_t* rdram, RegisterContext* ctx);
void func_80021110(uint8_t* rdram, RegisterContext* ctx);
void func_8002119C(uint8_t* rdram, RegisterContext* ctx);
void func_800219F0(uint8_t* rdram, RegisterContext* ctx);
void func_80021A20(uint8_t* rdram, RegisterContext* ctx);
void func_80021A64(uint8_t* rdram, RegisterContext* ctx);
void func_80021AB8(uint8_t* rdram, RegisterContext* ctx);
void func_80022260(uint8_t* rdram, RegisterContext* ctx);
void func_80022290(uint8_t* rdram, RegisterContext* ctx);
void func_80023E60(uint8_t* rdram, RegisterContext* ctx);
void func_80023E90(uint8_t* rdram, RegisterContext* ctx);
void func_80023F70(uint8_t* rdram, RegisterContext* ctx);
void func_80023FA4(uint8_t* rdram, RegisterContext* ctx);
void func_80026C70(uint8_t* rdram, RegisterContext* ctx);
void func_80026C80(uint8_t* rdram, RegisterContext* ctx);
void func_80026D00(uint8_t* rdram, RegisterContext* ctx);

namespace sdk {
inline constexpr TranslatedFunc aud_heap_init = func_800143F0;
inline constexpr TranslatedFunc aud_unlink = func_80014590;
inline constexpr TranslatedFunc aud_link = func_800145C0;
inline constexpr TranslatedFunc aud_heap_alloc = func_80014650;
inline constexpr TranslatedFunc aud_bank_patch_inst = func_800146C0;
inline constexpr TranslatedFunc aud_bank_file_new = func_800147B4;
inline constexpr TranslatedFunc aud_seq_file_new = func_800148B8;
inline constexpr TranslatedFunc aud_time_to_samples = func_80017298;
inline constexpr TranslatedFunc aud_free_pvoice = func_800172F0;
inline constexpr TranslatedFunc aud_collect_pvoices = func_80017328;
inline constexpr TranslatedFunc aud_free_param = func_80017388;
inline constexpr TranslatedFunc aud_alloc_param = func_800173A0;
inline constexpr TranslatedFunc aud_evtq_flush_type = func_80020ED0;
inline constexpr TranslatedFunc aud_evtq_flush = func_80020F7C;
inline constexpr TranslatedFunc aud_evtq_post_event = func_80020FEC;
inline constexpr TranslatedFunc aud_evtq_next_event = func_80021110;
inline constexpr TranslatedFunc aud_evtq_new = func_8002119C;
inline constexpr TranslatedFunc aud_ai_device_busy = func_800219F0;
inline constexpr TranslatedFunc aud_save_new = func_80021A20;
inline constexpr TranslatedFunc aud_main_bus_new = func_80021A64;
inline constexpr TranslatedFunc aud_aux_bus_new = func_80021AB8;
inline constexpr TranslatedFunc aud_main_bus_param = func_80022260;
inline constexpr TranslatedFunc aud_main_bus_pull = func_80022290;
inline constexpr TranslatedFunc aud_aux_bus_param = func_80023E60;
inline constexpr TranslatedFunc aud_aux_bus_pull = func_80023E90;
inline constexpr TranslatedFunc aud_save_param = func_80023F70;
inline constexpr TranslatedFunc aud_save_pull = func_80023FA4;
inline constexpr TranslatedFunc aud_syn_set_priority = func_80026C70;
inline constexpr TranslatedFunc aud_copy = func_80026C80;
inline constexpr TranslatedFunc aud_filter_new = func_80026D00;
} // namespace sdk

// ---- audio library: sample loaders, resampler and envelope mixer ----
void func_80021B0C(uint8_t* rdram, RegisterContext* ctx);
void func_80021B94(uint8_t* rdram, RegisterContext* ctx);
void func_80021C3C(uint8_t* rdram, RegisterContext* ctx);
void func_800223B0(uint8_t* rdram, RegisterContext* ctx);
void func_80022584(uint8_t* rdram, RegisterContext* ctx);
void func_80022930(uint8_t* rdram, RegisterContext* ctx);
void func_80022A5C(uint8_t* rdram, RegisterContext* ctx);
void func_80022F00(uint8_t* rdram, RegisterContext* ctx);
void func_80022FEC(uint8_t* rdram, RegisterContext* ctx);
void func_80023200(uint8_t* rdram, RegisterContext* ctx);
void func_80023228(uint8_t* rdram, RegisterContext* ctx);
void func_80023314(uint8_t* rdram, RegisterContext* ctx);
void func_800233F4(uint8_t* rdram, RegisterContext* ctx);
void func_800235C4(uint8_t* rdram, RegisterContext* ctx);
void func_8002385C(uint8_t* rdram, RegisterContext* ctx);
void func_8002390C(uint8_t* rdram, RegisterContext* ctx);

namespace sdk {
inline constexpr TranslatedFunc aud_load_new = func_80021B94;
inline constexpr TranslatedFunc aud_load_param = func_800223B0;
inline constexpr TranslatedFunc aud_raw16_pull = func_80022584;
inline constexpr TranslatedFunc aud_adpcm_decode_chunk = func_80022930;
inline constexpr TranslatedFunc aud_adpcm_pull = func_80022A5C;
inline constexpr TranslatedFunc aud_resample_new = func_80021B0C;
inline constexpr TranslatedFunc aud_resample_param = func_80022F00;
inline constexpr TranslatedFunc aud_resample_pull = func_80022FEC;
inline constexpr TranslatedFunc aud_ldexp = func_80023200;
inline constexpr TranslatedFunc aud_frexp = func_80023228;
inline constexpr TranslatedFunc aud_env_get_rate = func_800233F4;
inline constexpr TranslatedFunc aud_env_get_vol = func_8002385C;
inline constexpr TranslatedFunc aud_envmixer_new = func_80021C3C;
inline constexpr TranslatedFunc aud_envmixer_param = func_80023314;
inline constexpr TranslatedFunc aud_env_pull_subframe = func_800235C4;
inline constexpr TranslatedFunc aud_envmixer_pull = func_8002390C;
} // namespace sdk

// ---- audio library: synthesizer voices, effect, synthesizer and audio frame ----
void func_8001F580(uint8_t* rdram, RegisterContext* ctx);
void func_80021210(uint8_t* rdram, RegisterContext* ctx);
void func_80021260(uint8_t* rdram, RegisterContext* ctx);
void func_800212E0(uint8_t* rdram, RegisterContext* ctx);
void func_80021390(uint8_t* rdram, RegisterContext* ctx);
void func_80021430(uint8_t* rdram, RegisterContext* ctx);
void func_800214C0(uint8_t* rdram, RegisterContext* ctx);
void func_800215A8(uint8_t* rdram, RegisterContext* ctx);
void func_80021740(uint8_t* rdram, RegisterContext* ctx);
void func_80021830(uint8_t* rdram, RegisterContext* ctx);
void func_800218C0(uint8_t* rdram, RegisterContext* ctx);
void func_80021960(uint8_t* rdram, RegisterContext* ctx);
void func_80021CE0(uint8_t* rdram, RegisterContext* ctx);
void func_80021D80(uint8_t* rdram, RegisterContext* ctx);
void func_800221C0(uint8_t* rdram, RegisterContext* ctx);
void func_80026D20(uint8_t* rdram, RegisterContext* ctx);
void func_80026DC8(uint8_t* rdram, RegisterContext* ctx);
void func_80026E80(uint8_t* rdram, RegisterContext* ctx);
void func_80027008(uint8_t* rdram, RegisterContext* ctx);
void func_80027194(uint8_t* rdram, RegisterContext* ctx);
void func_800273B8(uint8_t* rdram, RegisterContext* ctx);
void func_80027614(uint8_t* rdram, RegisterContext* ctx);
void func_8002762C(uint8_t* rdram, RegisterContext* ctx);
void func_800145E4(uint8_t* rdram, RegisterContext* ctx);
void func_8001461C(uint8_t* rdram, RegisterContext* ctx);
void func_800146B0(uint8_t* rdram, RegisterContext* ctx);
void func_80017290(uint8_t* rdram, RegisterContext* ctx);
void func_800173D0(uint8_t* rdram, RegisterContext* ctx);
void func_800173D8(uint8_t* rdram, RegisterContext* ctx);
void func_80017670(uint8_t* rdram, RegisterContext* ctx);

namespace sdk {
inline constexpr TranslatedFunc aud_syn_delete = func_8001F580;
inline constexpr TranslatedFunc aud_syn_add_player = func_80021210;
inline constexpr TranslatedFunc aud_syn_stop_voice = func_80021260;
inline constexpr TranslatedFunc aud_syn_free_voice = func_800212E0;
inline constexpr TranslatedFunc aud_syn_set_vol = func_80021390;
inline constexpr TranslatedFunc aud_syn_set_pitch = func_80021430;
inline constexpr TranslatedFunc aud_syn_allocate_pvoice = func_800214C0;
inline constexpr TranslatedFunc aud_syn_alloc_voice = func_800215A8;
inline constexpr TranslatedFunc aud_syn_start_voice_params = func_80021740;
inline constexpr TranslatedFunc aud_syn_set_pan = func_80021830;
inline constexpr TranslatedFunc aud_syn_set_fx_mix = func_800218C0;
inline constexpr TranslatedFunc aud_syn_start_voice = func_80021960;
inline constexpr TranslatedFunc aud_lowpass_init = func_80021CE0;
inline constexpr TranslatedFunc aud_fx_new = func_80021D80;
inline constexpr TranslatedFunc aud_syn_alloc_fx = func_800221C0;
inline constexpr TranslatedFunc aud_fx_mod_func = func_80026D20;
inline constexpr TranslatedFunc aud_fx_filter_buffer = func_80026DC8;
inline constexpr TranslatedFunc aud_fx_save_buffer = func_80026E80;
inline constexpr TranslatedFunc aud_fx_load_buffer = func_80027008;
inline constexpr TranslatedFunc aud_fx_load_output_buffer = func_80027194;
inline constexpr TranslatedFunc aud_fx_param_hdl = func_800273B8;
inline constexpr TranslatedFunc aud_fx_param = func_80027614;
inline constexpr TranslatedFunc aud_fx_pull = func_8002762C;
inline constexpr TranslatedFunc aud_close = func_800145E4;
inline constexpr TranslatedFunc aud_init = func_8001461C;
inline constexpr TranslatedFunc aud_empty_800146B0 = func_800146B0;
inline constexpr TranslatedFunc aud_empty_80017290 = func_80017290;
inline constexpr TranslatedFunc aud_empty_800173D0 = func_800173D0;
inline constexpr TranslatedFunc aud_audio_frame = func_800173D8;
inline constexpr TranslatedFunc aud_synth_new = func_80017670;
} // namespace sdk

// ---- audio library: sequence-player channel and voice state ----
void func_80020CD4(uint8_t* rdram, RegisterContext* ctx);
void func_8001F5E4(uint8_t* rdram, RegisterContext* ctx);
void func_8001F590(uint8_t* rdram, RegisterContext* ctx);
void func_8001F664(uint8_t* rdram, RegisterContext* ctx);
void func_8001FC20(uint8_t* rdram, RegisterContext* ctx);
void func_8001F9A0(uint8_t* rdram, RegisterContext* ctx);
void func_8001FBAC(uint8_t* rdram, RegisterContext* ctx);
void func_8001FC90(uint8_t* rdram, RegisterContext* ctx);
void func_8001F744(uint8_t* rdram, RegisterContext* ctx);
void func_8001FB64(uint8_t* rdram, RegisterContext* ctx);
void func_8001F720(uint8_t* rdram, RegisterContext* ctx);
void func_8001F7CC(uint8_t* rdram, RegisterContext* ctx);
void func_8001F8F8(uint8_t* rdram, RegisterContext* ctx);
void func_80020BD0(uint8_t* rdram, RegisterContext* ctx);
void func_800216F0(uint8_t* rdram, RegisterContext* ctx);
void func_8001F718(uint8_t* rdram, RegisterContext* ctx);

namespace sdk {
inline constexpr TranslatedFunc aud_seqp_init_chan_state = func_80020CD4;
inline constexpr TranslatedFunc aud_seqp_reset_perf_chan_state = func_8001F5E4;
inline constexpr TranslatedFunc aud_seqp_set_inst_chan_state = func_8001F590;
inline constexpr TranslatedFunc aud_seqp_init_from_bank = func_8001F664;
inline constexpr TranslatedFunc aud_seqp_map_voice = func_8001FC20;
inline constexpr TranslatedFunc aud_seqp_unmap_voice = func_8001F9A0;
inline constexpr TranslatedFunc aud_seqp_lookup_voice = func_8001FBAC;
inline constexpr TranslatedFunc aud_seqp_lookup_sound = func_8001FC90;
inline constexpr TranslatedFunc aud_seqp_voice_volume = func_8001F744;
inline constexpr TranslatedFunc aud_seqp_voice_pan = func_8001FB64;
inline constexpr TranslatedFunc aud_seqp_env_time_left = func_8001F720;
inline constexpr TranslatedFunc aud_seqp_release_voice = func_8001F7CC;
inline constexpr TranslatedFunc aud_seqp_voice_needs_note_kill = func_8001F8F8;
inline constexpr TranslatedFunc aud_seqp_stop_osc = func_80020BD0;
inline constexpr TranslatedFunc aud_cents_to_ratio = func_800216F0;
inline constexpr TranslatedFunc aud_seqp_noop = func_8001F718;
} // namespace sdk

// ---- audio library: compact sequence reader ----
void func_800160CC(uint8_t* rdram, RegisterContext* ctx);
void func_80015DD4(uint8_t* rdram, RegisterContext* ctx);
void func_800164BC(uint8_t* rdram, RegisterContext* ctx);
void func_80015CB0(uint8_t* rdram, RegisterContext* ctx);
void func_80015D74(uint8_t* rdram, RegisterContext* ctx);
void func_80015B70(uint8_t* rdram, RegisterContext* ctx);
void func_80015C10(uint8_t* rdram, RegisterContext* ctx);
void func_800161E0(uint8_t* rdram, RegisterContext* ctx);
void func_8001634C(uint8_t* rdram, RegisterContext* ctx);
void func_80016354(uint8_t* rdram, RegisterContext* ctx);
void func_80016450(uint8_t* rdram, RegisterContext* ctx);

namespace sdk {
inline constexpr TranslatedFunc aud_cseq_new = func_800160CC;
inline constexpr TranslatedFunc aud_cseq_next_event = func_80015DD4;
inline constexpr TranslatedFunc aud_cseq_next_delta = func_800164BC;
inline constexpr TranslatedFunc aud_cseq_get_track_byte = func_80015CB0;
inline constexpr TranslatedFunc aud_cseq_read_var_len = func_80015D74;
inline constexpr TranslatedFunc aud_cseq_get_loc = func_80015B70;
inline constexpr TranslatedFunc aud_cseq_set_loc = func_80015C10;
inline constexpr TranslatedFunc aud_cseq_new_marker = func_800161E0;
inline constexpr TranslatedFunc aud_cseq_get_ticks = func_8001634C;
inline constexpr TranslatedFunc aud_cseq_sec_to_ticks = func_80016354;
inline constexpr TranslatedFunc aud_cseq_ticks_to_sec = func_80016450;
} // namespace sdk

// ---- audio library: compact-sequence player ----
void func_800159C0(uint8_t* rdram, RegisterContext* ctx);
void func_80015B30(uint8_t* rdram, RegisterContext* ctx);
void func_80016630(uint8_t* rdram, RegisterContext* ctx);
void func_80016670(uint8_t* rdram, RegisterContext* ctx);
void func_800166B0(uint8_t* rdram, RegisterContext* ctx);
void func_800166E0(uint8_t* rdram, RegisterContext* ctx);
void func_800166A0(uint8_t* rdram, RegisterContext* ctx);
void func_800153AC(uint8_t* rdram, RegisterContext* ctx);
void func_80014900(uint8_t* rdram, RegisterContext* ctx);
void func_80014970(uint8_t* rdram, RegisterContext* ctx);
void func_800149AC(uint8_t* rdram, RegisterContext* ctx);
void func_80014B7C(uint8_t* rdram, RegisterContext* ctx);

namespace sdk {
inline constexpr TranslatedFunc aud_cseqp_new = func_800159C0;
inline constexpr TranslatedFunc aud_cseqp_set_bank = func_80015B30;
inline constexpr TranslatedFunc aud_cseqp_set_seq = func_80016630;
inline constexpr TranslatedFunc aud_cseqp_play = func_80016670;
inline constexpr TranslatedFunc aud_cseqp_stop = func_800166B0;
inline constexpr TranslatedFunc aud_cseqp_set_vol = func_800166E0;
inline constexpr TranslatedFunc aud_cseqp_get_state = func_800166A0;
inline constexpr TranslatedFunc aud_cseqp_voice_handler = func_800153AC;
inline constexpr TranslatedFunc aud_cseqp_post_next_seq_event = func_80014900;
inline constexpr TranslatedFunc aud_cseqp_set_uspt_from_tempo = func_80014970;
inline constexpr TranslatedFunc aud_cseqp_handle_meta_msg = func_800149AC;
inline constexpr TranslatedFunc aud_cseqp_handle_midi_msg = func_80014B7C;
} // namespace sdk

// ---- audio library: MIDI-file sequence player ----
void func_80020D44(uint8_t* rdram, RegisterContext* ctx);
void func_800205AC(uint8_t* rdram, RegisterContext* ctx);
void func_8001FD8C(uint8_t* rdram, RegisterContext* ctx);
void func_8001FA10(uint8_t* rdram, RegisterContext* ctx);
void func_8001FAEC(uint8_t* rdram, RegisterContext* ctx);

namespace sdk {
inline constexpr TranslatedFunc aud_seqp_new = func_80020D44;
inline constexpr TranslatedFunc aud_seqp_voice_handler = func_800205AC;
inline constexpr TranslatedFunc aud_seqp_handle_midi_msg = func_8001FD8C;
inline constexpr TranslatedFunc aud_seqp_post_next_seq_event = func_8001FA10;
inline constexpr TranslatedFunc aud_seqp_handle_meta_msg = func_8001FAEC;
} // namespace sdk

// ---- audio library: sound player ----
void func_80016CF4(uint8_t* rdram, RegisterContext* ctx);
void func_80016F10(uint8_t* rdram, RegisterContext* ctx);
void func_80016EC0(uint8_t* rdram, RegisterContext* ctx);
void func_80016E30(uint8_t* rdram, RegisterContext* ctx);
void func_80016E50(uint8_t* rdram, RegisterContext* ctx);
void func_80016FB0(uint8_t* rdram, RegisterContext* ctx);
void func_80017160(uint8_t* rdram, RegisterContext* ctx);
void func_80016E70(uint8_t* rdram, RegisterContext* ctx);
void func_800170A0(uint8_t* rdram, RegisterContext* ctx);
void func_80017100(uint8_t* rdram, RegisterContext* ctx);
void func_80017040(uint8_t* rdram, RegisterContext* ctx);
void func_80016FE0(uint8_t* rdram, RegisterContext* ctx);
void func_800167AC(uint8_t* rdram, RegisterContext* ctx);
void func_80016720(uint8_t* rdram, RegisterContext* ctx);

namespace sdk {
inline constexpr TranslatedFunc aud_sndp_new = func_80016CF4;
inline constexpr TranslatedFunc aud_sndp_allocate = func_80016F10;
inline constexpr TranslatedFunc aud_sndp_deallocate = func_80016EC0;
inline constexpr TranslatedFunc aud_sndp_set_sound = func_80016E30;
inline constexpr TranslatedFunc aud_sndp_get_state = func_80016E50;
inline constexpr TranslatedFunc aud_sndp_set_priority = func_80016FB0;
inline constexpr TranslatedFunc aud_sndp_play = func_80017160;
inline constexpr TranslatedFunc aud_sndp_stop = func_80016E70;
inline constexpr TranslatedFunc aud_sndp_set_pan = func_800170A0;
inline constexpr TranslatedFunc aud_sndp_set_vol = func_80017100;
inline constexpr TranslatedFunc aud_sndp_set_pitch = func_80017040;
inline constexpr TranslatedFunc aud_sndp_set_fx_mix = func_80016FE0;
inline constexpr TranslatedFunc aud_sndp_voice_handler = func_800167AC;
inline constexpr TranslatedFunc aud_sndp_remove_events = func_80016720;
} // namespace sdk

// ---- audio library: MIDI sequence reader ----
void func_80026B98(uint8_t* rdram, RegisterContext* ctx);
void func_800266E4(uint8_t* rdram, RegisterContext* ctx);
void func_80026AC0(uint8_t* rdram, RegisterContext* ctx);
void func_80026688(uint8_t* rdram, RegisterContext* ctx);
void func_80026650(uint8_t* rdram, RegisterContext* ctx);
void func_8002666C(uint8_t* rdram, RegisterContext* ctx);
void func_80026868(uint8_t* rdram, RegisterContext* ctx);
void func_80026988(uint8_t* rdram, RegisterContext* ctx);
void func_80026A6C(uint8_t* rdram, RegisterContext* ctx);
void func_80026698(uint8_t* rdram, RegisterContext* ctx);
void func_80026B18(uint8_t* rdram, RegisterContext* ctx);
void func_80026B68(uint8_t* rdram, RegisterContext* ctx);
void func_80026690(uint8_t* rdram, RegisterContext* ctx);

namespace sdk {
inline constexpr TranslatedFunc aud_seq_new = func_80026B98;
inline constexpr TranslatedFunc aud_seq_next_event = func_800266E4;
inline constexpr TranslatedFunc aud_seq_next_delta = func_80026AC0;
inline constexpr TranslatedFunc aud_seq_get_ticks = func_80026688;
inline constexpr TranslatedFunc aud_seq_get_loc = func_80026650;
inline constexpr TranslatedFunc aud_seq_set_loc = func_8002666C;
inline constexpr TranslatedFunc aud_seq_new_marker = func_80026868;
inline constexpr TranslatedFunc aud_seq_sec_to_ticks = func_80026988;
inline constexpr TranslatedFunc aud_seq_ticks_to_sec = func_80026A6C;
inline constexpr TranslatedFunc aud_seq_read_var_len = func_80026698;
inline constexpr TranslatedFunc aud_seq_read32 = func_80026B18;
inline constexpr TranslatedFunc aud_seq_read16 = func_80026B68;
inline constexpr TranslatedFunc aud_seq_noop = func_80026690;
} // namespace sdk
