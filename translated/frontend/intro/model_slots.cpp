// The front end's character model slots: the four main-segment wrestler slots with a front-end
// record each that holds what is wanted, what is built, the motion playing and the placement;
// their set-up and shutdown with the front end, the few frames that bring the built model in line
// with the wanted one, the motions, the light, and the stick that turns and zooms the menu model.
#include <cstdio>

#include "../scene_intro.hpp"

#include "../../shared.hpp"
#include "zarn/rdram.hpp"

namespace frontend {

using namespace game;

namespace {

namespace slot_rec = model_slot;

bool told_block = false;

// The archive file of a character's slot assets: entry k - 1 of its roster group's table, or 0
// when the code names none (index 0, a group past the table, a table outside RDRAM).
uint32_t slot_asset_file(const uint8_t* rdram, int32_t character) {
    // The code packs two numbers: bits 8 to 15 are the roster group and the low byte a 1-based
    // index. 0x0203 means group 2, index 3, so the file number is the halfword four bytes into
    // that group's table.
    const uint32_t g = (uint32_t(character) >> 8) & 0xFF, k = uint32_t(character) & 0xFF;
    // Index 0 has to stop here, because k - 1 would wrap and the entry would lie two bytes before
    // the table. The group check keeps the pointer read below inside the list of tables.
    if (k == 0 || g >= kGroupAssetTableCount) {
        std::fprintf(stderr, "[krv] fe_model_slot_sync: character 0x%04X names no slot assets (group %u, index %u)\n",
                     uint32_t(character) & 0xFFFF, g, k);
        return 0;
    }
    const uint32_t table = rdram_read_u32(rdram, data::group_asset_tables + 4 * g);
    const uint32_t entry = table + 2 * (k - 1);
    // The table address itself comes from RDRAM, so the entry is checked before it is read; only
    // its own two bytes matter.
    if (!zarn::rdram_range_valid(entry, 2)) {
        std::fprintf(stderr, "[krv] fe_model_slot_sync: group %u has no asset table (0x%08X)\n", g, table);
        return 0;
    }
    return rdram_read_u16(rdram, entry);
}

// Loads archive file `file` into the record at `to` when it fits in `room` bytes.
void load_slot_asset(uint8_t* rdram, RegisterContext* ctx, uint32_t file, uint32_t to, uint32_t room) {
    // The caller passes both the table's file number and that number plus 2, so each is checked on
    // its own: 9356 is accepted as the first asset while its partner 9358 is refused.
    if (file < 1 || file > 9357) {
        std::fprintf(stderr, "[krv] fe_model_slot_sync: slot asset file %u refused (1..9357)\n", file);
        return;
    }
    StackFrame frame = StackFrame::with_records(ctx, asset_rec::kBytes);
    const uint32_t info = frame.at(0);
    call(rdram, ctx, game::asset_info, {info, file});
    // The size is looked up before loading because the room is a fixed stretch inside the slot
    // record, and a larger asset would overwrite what follows it. A refusal leaves the room as it
    // was and reports nothing to the caller, whose countdown goes on.
    const uint32_t size = rdram_read_u32(rdram, info + asset_rec::size);
    if (size > room) {
        std::fprintf(stderr, "[krv] fe_model_slot_sync: slot asset file %u of %u bytes refused (room for %u)\n", file,
                     size, room);
        return;
    }
    call(rdram, ctx, game::asset_load, {info, file, to});
}

// The record's motion flags pick the table of negative motion requests.
uint32_t request_table(uint32_t flags) {
    // The lowest set bit wins: flags of 0x18 pick the bit 3 table, and the plain table serves when
    // none of the three bits is set.
    if (flags & 0x08) return data::motion_table_bit3;
    if (flags & 0x10) return data::motion_table_bit4;
    if (flags & 0x20) return data::motion_table_bit5;
    return data::motion_table_plain;
}

// Goes through the registered routine rather than repeating its lookup. The result is already
// sign-extended from 16 bits, so it can be compared directly with the halfwords in the record.
int32_t motion_for(uint8_t* rdram, RegisterContext* ctx, uint32_t r) {
    return int32_t(call(rdram, ctx, fe_model_motion_for, {r}));
}

} // namespace

// Returns the address of the record, or 0 when the index fails the check or there is no block, as
// after a failed allocation or a shutdown. Callers must test for 0 and do nothing, since otherwise
// they would write near address 0.
uint32_t model_slot_at(const uint8_t* rdram, int32_t n, const char* routine) {
    if (!index_ok(routine, "slot", n, 4)) return 0;
    const uint32_t block = rdram_read_u32(rdram, data::fe_model_block);
    if (block == 0) return 0;
    return block + kModelSlotBytes * uint32_t(n);
}

void fe_model_setup::body(uint8_t* rdram, RegisterContext* ctx) {
    StackFrame frame(ctx, 0x20);
    call(rdram, ctx, game::motion_init, {});
    rdram_write_u16(rdram, game::data::motion_sounds_on, 0);
    const uint32_t block = int32_t(call(rdram, ctx, game::heap_alloc, {kModelBlockBytes}));
    rdram_write_u32(rdram, data::fe_model_block, block);
    // A non-zero phase uses one model, phase zero all four. The stored count is also what the
    // shutdown goes by when it decides how much to undo, so the two must stay in step.
    const uint32_t count = rdram_read_s32(rdram, game::data::fe_phase) != 0 ? 1 : 4;
    if (block == 0) {
        // No records to keep the slots in: the front end runs without models.
        told_once(told_block, "[krv] front end: no memory for the model slots; no models shown\n");
        // No wrestler, effect or venue has been set up at this point. A count of 0 makes the
        // shutdown skip all of them and end only the motion system.
        rdram_write_u32(rdram, data::fe_model_count, 0);
        return;
    }
    rdram_write_u32(rdram, data::fe_model_count, count);
    for (uint32_t i = 0; i < count; ++i) {
        call(rdram, ctx, game::wrestler_init, {i, 1, 0, 0, 0, 0, 0});
        call(rdram, ctx, game::wrestler_set_part_bytes, {i, 128});
    }
    // All four records are reset even when one model is used, since the block is sized for four
    // whatever the count. The sixteen halfwords from 0x00 get -1, the five from 0x20 get 0, and
    // the display word starts hidden.
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t r = block + kModelSlotBytes * i;
        for (uint32_t off = 0; off <= 0x1E; off += 2) w16(rdram, r + off, -1);
        for (uint32_t off = 0x20; off <= 0x28; off += 2) w16(rdram, r + off, 0);
        rdram_write_u32(rdram, r + slot_rec::display, uint32_t(kHidden));
    }
    if (count == 4) {
        call(rdram, ctx, game::fx_init, {});
        call(rdram, ctx, venue_build, {2, 7});
        call(rdram, ctx, game::fx_project_corners, {});
    } else {
        // The single model never gets its first placement from a script, so it is placed here. The
        // height of 112 equals what fe_model_view_stick works out at zoom 0 in its default case,
        // and 0x800 is half of the 0x1000 steps that make a full turn.
        rdram_write_f32(rdram, block + slot_rec::x, 0.0f);
        rdram_write_f32(rdram, block + slot_rec::y, 112.0f);
        rdram_write_f32(rdram, block + slot_rec::z, rdram_read_f32(rdram, data::menu_model_z));
        rdram_write_u32(rdram, block + slot_rec::facing, 0x800);
    }
}

void fe_shutdown::body(uint8_t* rdram, RegisterContext* ctx) {
    // The slots are ended while their records still exist, and the block is freed last. The limit
    // of 4 holds even if the count word has been overwritten.
    const uint32_t count = rdram_read_u32(rdram, data::fe_model_count);
    for (uint32_t i = 0; i < count && i < 4; ++i) call(rdram, ctx, game::wrestler_term, {i});
    call(rdram, ctx, game::motion_term, {});
    if (count == 4) {
        call(rdram, ctx, game::fx_term, {});
        call(rdram, ctx, venue_release, {});
    }
    call(rdram, ctx, game::heap_free, {rdram_read_u32(rdram, data::fe_model_block)});
    // With the pointer cleared, model_slot_at returns 0, so later slot routines do nothing instead
    // of using the freed block.
    rdram_write_u32(rdram, data::fe_model_block, 0);
}

// (slot)
void fe_model_slot_sync::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t s = gpr_s32(ctx, reg::a0);
    const uint32_t r = model_slot_at(rdram, s, "fe_model_slot_sync");
    if (r == 0) return;
    StackFrame frame(ctx, 0x20);
    // A rebuild is spread over calls. One call copies the wanted character in, the next finds it
    // different from the built one, starts the rebuild and sets the countdown to 3. The three
    // after that leave 2 (load the assets), 1 and 0 (load textures), and the last marks the slot
    // as built. While the countdown runs, nothing else here happens, so new wishes wait.
    const int16_t countdown = s16(rdram, r + slot_rec::countdown);
    if (countdown != 0) {
        const int32_t left = countdown - 1;
        w16(rdram, r + slot_rec::countdown, left);
        if (left == 2) {
            const uint32_t file = slot_asset_file(rdram, s16(rdram, r + slot_rec::character));
            if (file != 0) {
                load_slot_asset(rdram, ctx, file, r + slot_rec::first_asset, slot_rec::kFirstAssetRoom);
                load_slot_asset(rdram, ctx, file + 2, r + slot_rec::second_asset, slot_rec::kSecondAssetRoom);
            }
        } else {
            call(rdram, ctx, game::wrestler_load_texture_set, {uint32_t(s)});
        }
        // Only now does built equal character again. The other routines use that match, or a built
        // value that is not negative, as the sign that the slot can be used.
        if (left == 0) w16(rdram, r + slot_rec::built, s16(rdram, r + slot_rec::character));
        return;
    }
    const auto differs = [&](uint32_t a, uint32_t b) { return s16(rdram, r + a) != s16(rdram, r + b); };
    bool started = false;
    // A new character, variant or either of the first two looks needs a full rebuild. The other
    // three looks are handled by the cheaper branch below.
    if (differs(slot_rec::character, slot_rec::built) || differs(slot_rec::variant, slot_rec::variant_built) ||
        differs(slot_rec::looks, slot_rec::looks_wanted) || differs(slot_rec::looks + 2, slot_rec::looks_wanted + 2)) {
        // Marks the slot as unusable until the countdown ends. The variant counts as built at
        // once, as do the looks further down, so the same difference does not start a second
        // rebuild.
        w16(rdram, r + slot_rec::built, -1);
        w16(rdram, r + slot_rec::variant_built, s16(rdram, r + slot_rec::variant));
        const int16_t character = s16(rdram, r + slot_rec::character);
        // Outside view mode -3 the looks come from the character's database entry, replacing
        // whatever was wanted. In mode -3 they are the ones fe_menu_models_update has just copied
        // from the view words, so they must be kept.
        if (character >= 0 && rdram_read_s32(rdram, data::fe_view_mode) != -3) {
            const uint32_t entry = int32_t(call(rdram, ctx, game::db_entry_of_alt, {uint32_t(int32_t(character))}));
            for (uint32_t i = 0; i < 5; ++i)
                w16(rdram, r + slot_rec::looks_wanted + 2 * i, rdram_read_u8(rdram, entry + 0x32 + i));
        }
        rdram_write_u32(rdram, r + slot_rec::display, uint32_t(kHidden));
        for (uint32_t i = 0; i < 5; ++i)
            w16(rdram, r + slot_rec::looks + 2 * i, s16(rdram, r + slot_rec::looks_wanted + 2 * i));
        call(rdram, ctx, game::wrestler_set_part_bytes, {uint32_t(s), 0x80});
        if (character >= 0) {
            const auto look = [&](uint32_t i) { return uint32_t(int32_t(s16(rdram, r + slot_rec::looks + 2 * i))); };
            // Look 1 goes before look 0 here, while the other three follow in record order.
            call(rdram, ctx, game::wrestler_rebuild,
                 {uint32_t(s), uint32_t(int32_t(character)), look(1), look(0), look(2), look(3), look(4)});
            // Setting started also skips the copy at the end. Otherwise a newer wish could replace
            // the character while the assets and the built mark still depend on it.
            w16(rdram, r + slot_rec::countdown, 3);
            started = true;
        }
    } else if (differs(slot_rec::looks + 4, slot_rec::looks_wanted + 4) ||
               differs(slot_rec::looks + 6, slot_rec::looks_wanted + 6) ||
               differs(slot_rec::looks + 8, slot_rec::looks_wanted + 8)) {
        for (uint32_t i = 2; i < 5; ++i)
            w16(rdram, r + slot_rec::looks + 2 * i, s16(rdram, r + slot_rec::looks_wanted + 2 * i));
        // Halfwords in RDRAM are big-endian, so the byte at +1 is the low one: a look stored as
        // 0x0005 is passed as 5.
        const auto low = [&](uint32_t i) { return uint32_t(rdram_read_u8(rdram, r + slot_rec::looks + 2 * i + 1)); };
        call(rdram, ctx, game::wrestler_set_look, {uint32_t(s), low(2), low(3), low(4)});
    }
    // The wishes are taken over after the comparison, so a new character is noticed on the
    // following call. This also runs after a change of the last three looks, and when the
    // character is negative and there is nothing to build.
    if (!started) {
        w16(rdram, r + slot_rec::character, s16(rdram, r + slot_rec::wanted));
        w16(rdram, r + slot_rec::variant, s16(rdram, r + slot_rec::variant_wanted));
    }
}

// (slot record) -> motion id
void fe_model_motion_for::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = gpr_u32(ctx, reg::a0);
    const int32_t q = s16(rdram, r + slot_rec::motion_request);
    int32_t id;
    if (q < 0) {
        // Negative requests count from -1: -1 reads entry 0 of the chosen table and -2 reads entry
        // 1.
        const uint32_t n = uint32_t(-1 - q);
        id = s16(rdram, request_table(rdram_read_u32(rdram, r + slot_rec::motion_flags)) + 2 * n);
    } else if (q < kMotionIdsFrom) {
        // Two lookups: the request picks an index from action_motions, and that index picks a
        // halfword in the slot's second asset. The result therefore depends on the asset being
        // loaded, which is why callers ask only for slots that are built or shown.
        const int32_t m = s16(rdram, data::action_motions + 2 * uint32_t(q));
        id = s16(rdram, r + slot_rec::second_asset + 2 * uint32_t(m)) + kMotionIdBase;
    } else {
        id = q;
    }
    // The id is narrowed to 16 bits and sign-extended, so it matches what the record gives back
    // after being stored there.
    set_result_u32(ctx, uint32_t(int32_t(int16_t(id))));
}

// (slot)
void fe_model_slot_update::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t s = gpr_s32(ctx, reg::a0);
    const uint32_t r = model_slot_at(rdram, s, "fe_model_slot_update");
    if (r == 0) return;
    StackFrame frame(ctx, 0x20);
    // The stick adds its turn without limiting it, so the wrap happens here: a facing of 0 turned
    // by -5 becomes 0xFFB.
    rdram_write_u32(rdram, r + slot_rec::facing, rdram_read_u32(rdram, r + slot_rec::facing) & 0xFFF);
    // The counter moves before the hidden test, so the light's angle goes on advancing while a
    // model is hidden. It is shared, and each slot updated moves it by one.
    rdram_write_u32(rdram, data::fe_light_count, rdram_read_u32(rdram, data::fe_light_count) + 1);
    const uint32_t display = rdram_read_u32(rdram, r + slot_rec::display);
    // The part bytes are set before the return below, so that a hidden model gets them too.
    call(rdram, ctx, game::wrestler_set_part_bytes, {uint32_t(s), display & 0xFFFF});
    if (display != uint32_t(kShown)) return;
    const int32_t motion = motion_for(rdram, ctx, r);
    w16(rdram, r + slot_rec::motion, motion);
    call(rdram, ctx, game::motion_update,
         {uint32_t(s), uint32_t(motion), uint32_t(int32_t(s16(rdram, r + slot_rec::frame))), r + slot_rec::x, 0,
          rdram_read_u32(rdram, data::fe_view_motion_arg)});
    const bool second_stage = rdram_read_s32(rdram, data::fe_intro_stage) != 0;
    call(rdram, ctx, game::wrestler_update,
         {uint32_t(s), f32_bits(second_stage ? 90.0f : -1000.0f), f32_bits(second_stage ? 0.0f : -1000.0f)});
    // The frame equal to the count is still used: with a count of 30 the frames run from 0 to 30
    // and then return to 0.
    int32_t f = s16(rdram, r + slot_rec::frame) + 1;
    if (f > int32_t(call(rdram, ctx, game::motion_frame_count, {uint32_t(motion)}))) f = 0;
    w16(rdram, r + slot_rec::frame, f);
    // Both fields get the same value, so fe_intro_models_update sees a difference only when
    // something else has moved the frame.
    w16(rdram, r + slot_rec::frame_given, f);
    const float x = rdram_read_f32(rdram, r + slot_rec::x), y = rdram_read_f32(rdram, r + slot_rec::y),
                z = rdram_read_f32(rdram, r + slot_rec::z);
    if (!second_stage) {
        // In the first stage the light circles the model. The low byte of the counter gives the
        // angle, and the sideways offsets are cut to whole units before the model's position is
        // added. light_f2 serves both as height and as reach along z.
        const uint32_t c = rdram_read_u32(rdram, data::fe_light_count) & 0xFF;
        const float f1 = rdram_read_f32(rdram, data::light_f1), f2 = rdram_read_f32(rdram, data::light_f2);
        const float sn = sdk_sinf(rdram, ctx, float(double(c) * read_f64(rdram, data::light_d1) / 128.0));
        const float cs = sdk_cosf(rdram, ctx, float(double(c) * read_f64(rdram, data::light_d2) / 128.0));
        rdram_write_f32(rdram, data::fe_light_pos, x + float(mips_trunc_w(f1 * sn)));
        rdram_write_f32(rdram, data::fe_light_pos + 4, y + f2);
        rdram_write_f32(rdram, data::fe_light_pos + 8, z + float(mips_trunc_w(f2 * cs)));
    } else {
        rdram_write_f32(rdram, data::fe_light_pos, 0.0f);
        rdram_write_f32(rdram, data::fe_light_pos + 4, 3000.0f);
        rdram_write_f32(rdram, data::fe_light_pos + 8, 0.0f);
    }
    // The light position is shared by all slots, so it has to be written just before this call,
    // and the model must already have been posed for this frame.
    call(rdram, ctx, game::node_light_vertices,
         {game::data::slot_model_rec + kSlotModelBytes * uint32_t(s), data::fe_light_pos,
          rdram_read_u8(rdram, data::light_gain), rdram_read_u8(rdram, data::light_base)});
}

void fe_intro_models_update::body(uint8_t* rdram, RegisterContext* ctx) {
    rdram_write_u32(rdram, data::fe_view_motion_arg, 0);
    // All slots are synced before the script moves on. A character that the script asks for is
    // therefore taken up on the next frame, while a change of motion or frame is applied by the
    // loop below on this one.
    for (uint32_t s = 0; s < 4; ++s) call(rdram, ctx, fe_model_slot_sync, {s});
    call(rdram, ctx, intro_script_advance, {});
    for (int32_t s = 0; s < 4; ++s) {
        const uint32_t r = model_slot_at(rdram, s, "fe_intro_models_update");
        // The index is in range here, so 0 can only mean that there is no block, and that holds
        // for the remaining slots as well.
        if (r == 0) return;
        const int16_t built = s16(rdram, r + slot_rec::built);
        if (built < 0 || built != s16(rdram, r + slot_rec::character)) continue;
        const int32_t m = motion_for(rdram, ctx, r);
        // Playback in fe_model_slot_update keeps these pairs equal, so the motion is set again
        // only when the request or the frame was changed from outside.
        if (m != s16(rdram, r + slot_rec::motion) ||
            s16(rdram, r + slot_rec::frame) != s16(rdram, r + slot_rec::frame_given)) {
            w16(rdram, r + slot_rec::motion, m);
            w16(rdram, r + slot_rec::frame_given, s16(rdram, r + slot_rec::frame));
            call(rdram, ctx, game::motion_slot_set_frame,
                 {uint32_t(s), uint32_t(int32_t(int16_t(m))), uint32_t(int32_t(s16(rdram, r + slot_rec::frame)))});
        }
    }
}

void fe_menu_models_update::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = model_slot_at(rdram, 0, "fe_menu_models_update");
    if (r == 0) return;
    const int32_t mode = rdram_read_s32(rdram, data::fe_view_mode);
    // The view words go into the record before the sync, so a change takes effect in the same
    // call. The motion word is chosen further down and so reaches the record one call later.
    w16(rdram, r + slot_rec::wanted, rdram_read_s32(rdram, data::fe_view_character));
    w16(rdram, r + slot_rec::variant_wanted, rdram_read_s32(rdram, data::fe_view_variant));
    if (mode == -3)
        for (uint32_t i = 0; i < 5; ++i)
            w16(rdram, r + slot_rec::looks_wanted + 2 * i, rdram_read_s32(rdram, view_look(i)));
    w16(rdram, r + slot_rec::motion_request, rdram_read_s32(rdram, data::fe_view_motion));
    call(rdram, ctx, fe_model_slot_sync, {0});
    if (mode == -2) {
        // The cycle moves when the motion is back at frame 0 and no rebuild is running. Steps 0
        // and 1 request -1 and step 2 requests motion 149. Other modes leave the word at 1, so the
        // first move after switching to mode -2 leads to 149.
        if (s16(rdram, r + slot_rec::frame) == 0 && s16(rdram, r + slot_rec::countdown) == 0) {
            int32_t cycle = rdram_read_s32(rdram, data::fe_view_cycle) + 1;
            if (cycle > 2) cycle = 0;
            rdram_write_u32(rdram, data::fe_view_cycle, uint32_t(cycle));
        }
        const bool third = rdram_read_s32(rdram, data::fe_view_cycle) == 2;
        rdram_write_u32(rdram, data::fe_view_motion, third ? 149u : uint32_t(-1));
        rdram_write_u32(rdram, data::fe_view_motion_arg, third ? 2u : 0u);
    } else {
        if (mode == -4) {
            const bool built = s16(rdram, r + slot_rec::built) == s16(rdram, r + slot_rec::character);
            // The zoom restarts at 0 while a model is being built and then grows by one per call,
            // which brings the model steadily closer through the z formula in fe_model_view_stick.
            rdram_write_u32(rdram, data::fe_view_zoom, built ? rdram_read_u32(rdram, data::fe_view_zoom) + 1 : 0);
            rdram_write_u32(rdram, r + slot_rec::facing, 0x800);
        } else if (mode != -3) {
            rdram_write_u32(rdram, data::fe_view_zoom, 0);
            rdram_write_u32(rdram, r + slot_rec::facing, 0x800);
        }
        rdram_write_u32(rdram, data::fe_view_cycle, 1);
        rdram_write_u32(rdram, data::fe_view_motion, uint32_t(-1));
        rdram_write_u32(rdram, data::fe_view_motion_arg, 0);
    }
    if (rdram_read_s32(rdram, data::fe_view_character) < 0 || s16(rdram, r + slot_rec::built) < 0) {
        rdram_write_u32(rdram, r + slot_rec::display, uint32_t(kHidden));
    } else if (s16(rdram, r + slot_rec::countdown) == 0 && rdram_read_s32(rdram, r + slot_rec::display) != kShown) {
        rdram_write_u32(rdram, r + slot_rec::display, uint32_t(kShown));
        w16(rdram, r + slot_rec::frame, 0);
        rdram_write_u32(rdram, data::fe_view_variant_mask,
                        int32_t(call(rdram, ctx, game::wrestler_available_mask, {0})));
    }
    // The looks in use go back to the view words. Outside mode -3 this carries over the looks
    // taken from the database, so a switch to mode -3 starts from them.
    for (uint32_t i = 0; i < 5; ++i)
        rdram_write_u32(rdram, view_look(i), uint32_t(int32_t(s16(rdram, r + slot_rec::looks + 2 * i))));
}

// (slot)
void fe_model_view_stick::body(uint8_t* rdram, RegisterContext* ctx) {
    if (rdram_read_s32(rdram, data::fe_view_character) < 0 || rdram_read_u32(rdram, data::view_stick_lock) != 0) return;
    const uint32_t r = model_slot_at(rdram, gpr_s32(ctx, reg::a0), "fe_model_view_stick");
    if (r == 0) return;
    const int32_t sx = rdram_read_s8(rdram, data::fe_input + fe_input::stick_x),
                  sy = rdram_read_s8(rdram, data::fe_input + fe_input::stick_y);
    int32_t zoom = rdram_read_s32(rdram, data::fe_view_zoom);
    // Readings from -4 to 4 count as rest. The result is cut toward zero: at zoom 64 a reading of
    // 50 gives 54, and 7 gives 62.
    if (sy > 4 || sy < -4) zoom = mips_trunc_w(double(zoom) - double(sy) / 5.0);
    zoom = zoom < 0 ? 0 : zoom > 128 ? 128 : zoom;
    rdram_write_u32(rdram, data::fe_view_zoom, uint32_t(zoom));
    const int32_t turn = (sx > 4 || sx < -4) ? -sx : 0;
    rdram_write_u32(rdram, data::fe_view_turn, uint32_t(turn));
    const int32_t mode = rdram_read_s32(rdram, data::fe_view_mode);
    int32_t x, y, z;
    if (mode == -3) {
        // Multiplying before dividing keeps the integer steps fine. Zoom 0 gives (144, 119, -712)
        // and zoom 128 gives (78, 97, -940).
        x = -66 * zoom / 128 + 144, y = -22 * zoom / 128 + 119, z = -228 * zoom / 128 - 712;
    } else if (mode == -4) {
        // Each zoom step moves the model 5 units, from -1100 at zoom 0 to -460 at 128. The facing
        // is reset first, so the stick swings the model away from the front only while it is held.
        x = 0, y = 64, z = 200 * zoom / 40 - 1100;
        rdram_write_u32(rdram, r + slot_rec::facing, 0x800);
    } else {
        x = 0, y = -11 * zoom / 128 + 112, z = -259 * zoom / 128 - 686;
    }
    rdram_write_f32(rdram, r + slot_rec::x, float(x));
    rdram_write_f32(rdram, r + slot_rec::y, float(y));
    rdram_write_f32(rdram, r + slot_rec::z, float(z));
    rdram_write_u32(rdram, r + slot_rec::facing, rdram_read_u32(rdram, r + slot_rec::facing) + uint32_t(turn));
}

} // namespace frontend
