# Written by tools/unity-groups. The files of a unity build's batch share one translation unit:
# these lists keep files apart whose file-local names collide (or whose usings or macros would
# reach the files after them), each file with the group of its folder (of its test binary) it is
# batched in; a file not listed is in the first group. Mending a collision and running the tool
# again shortens the lists.
set(ZARN_UNITY_GROUPS_bench_frame
  bench/frame/matching_bench.cpp 2
  bench/frame/upload_bench.cpp 2
)
set(ZARN_UNITY_GROUPS_bench_frontend_menus
  bench/frontend_menus/frontend_saves_bench.cpp 2
  bench/frontend_menus/frontend_screens_bench.cpp 3
  bench/frontend_menus/frontend_series_bench.cpp 4
)
set(ZARN_UNITY_GROUPS_bench_match
  bench/match/wrestler_update_bench.cpp 2
)
set(ZARN_UNITY_GROUPS_bench_mods
  bench/mods/install_bench.cpp 2
)
set(ZARN_UNITY_GROUPS_bench_rml
  bench/rml/rml_bench.cpp 2
)
set(ZARN_UNITY_GROUPS_bench_textures
  bench/textures/tmem_hash_bench.cpp 2
)
set(ZARN_UNITY_GROUPS_facet_vulkan
  render_interface/vulkan/src/vulkan_conversions.cpp 2
  render_interface/vulkan/src/vulkan_descriptors.cpp 2
  render_interface/vulkan/src/vulkan_pipeline_compiler.cpp 2
  render_interface/vulkan/src/vulkan_swap_chain.cpp 2
  render_interface/vulkan/src/vulkan_functions.cpp 3
  render_interface/vulkan/src/vulkan_selection.cpp 3
  render_interface/vulkan/src/vulkan_window.cpp 3
  render_interface/vulkan/src/vulkan_interface.cpp 4
)
set(ZARN_UNITY_GROUPS_input_tests
  input/tests/identity_test.cpp 2
)
set(ZARN_UNITY_GROUPS_krv_program
  src/main/diagnostics.cpp 2
  src/main/program.cpp 3
  src/main/rsp_microcode.cpp 4
)
set(ZARN_UNITY_GROUPS_libzarn
  lib/N64Vellum/libzarn/src/registry.cpp 2
  lib/N64Vellum/libzarn/src/rsp.cpp 2
  lib/N64Vellum/libzarn/src/save.cpp 2
  lib/N64Vellum/libzarn/src/version.cpp 2
  lib/N64Vellum/libzarn/src/zarn.cpp 3
  lib/N64Vellum/libzarn/src/mods/hook_regen.cpp 2
  lib/N64Vellum/libzarn/src/mods/install.cpp 2
  lib/N64Vellum/libzarn/src/mods/manifest.cpp 2
  lib/N64Vellum/libzarn/src/mods/hooks.cpp 3
  lib/N64Vellum/libzarn/src/mods/mod_context.cpp 3
  lib/N64Vellum/libzarn/src/mods/mod_errors.cpp 3
  lib/N64Vellum/libzarn/src/mods/mod_exports.cpp 3
  lib/N64Vellum/libzarn/src/mods/mod_faults.cpp 3
  lib/N64Vellum/libzarn/src/mods/mod_file_handle.cpp 3
  lib/N64Vellum/libzarn/src/mods/mod_list.cpp 3
  lib/N64Vellum/libzarn/src/mods/mod_code.cpp 4
  lib/N64Vellum/libzarn/src/mods/mod_linking.cpp 4
  lib/N64Vellum/libzarn/src/mods/mod_load.cpp 4
  lib/N64Vellum/libzarn/src/mods/mod_loading.cpp 4
  lib/N64Vellum/libzarn/src/mods/mod_open.cpp 4
  lib/N64Vellum/libzarn/src/mods/patch_symbols.cpp 4
  lib/N64Vellum/libzarn/src/mods/mods.cpp 5
  lib/N64Vellum/libzarn/src/serial/pak.cpp 2
  lib/N64Vellum/libzarn/src/serial/pif.cpp 2
)
set(ZARN_UNITY_GROUPS_libzarn_tests
  lib/N64Vellum/libzarn/tests/cart_dma_test.cpp 2
  lib/N64Vellum/libzarn/tests/os_entries_test.cpp 2
  lib/N64Vellum/libzarn/tests/config/config_files_test.cpp 3
  lib/N64Vellum/libzarn/tests/config/config_store_test.cpp 4
  lib/N64Vellum/libzarn/tests/function_map_test.cpp 5
  lib/N64Vellum/libzarn/tests/input_test.cpp 5
  lib/N64Vellum/libzarn/tests/mods/bps_test.cpp 5
  lib/N64Vellum/libzarn/tests/mods/config_schema_test.cpp 6
  lib/N64Vellum/libzarn/tests/mods/hooks_test.cpp 7
  lib/N64Vellum/libzarn/tests/mods/install_test.cpp 8
  lib/N64Vellum/libzarn/tests/mods/manifest_test.cpp 9
  lib/N64Vellum/libzarn/tests/mods/mod_code_test.cpp 10
  lib/N64Vellum/libzarn/tests/mods/mod_errors_test.cpp 10
  lib/N64Vellum/libzarn/tests/mods/mod_exports_test.cpp 10
  lib/N64Vellum/libzarn/tests/mods/mod_loading_test.cpp 10
  lib/N64Vellum/libzarn/tests/mods/mod_context_test.cpp 11
  lib/N64Vellum/libzarn/tests/mods/mod_open_test.cpp 12
  lib/N64Vellum/libzarn/tests/mods/patch_symbols_test.cpp 12
  lib/N64Vellum/libzarn/tests/mods/native_library_test.cpp 13
  lib/N64Vellum/libzarn/tests/pak_test.cpp 14
  lib/N64Vellum/libzarn/tests/rdram_heap_test.cpp 14
  lib/N64Vellum/libzarn/tests/pif_test.cpp 15
  lib/N64Vellum/libzarn/tests/registry_test.cpp 15
  lib/N64Vellum/libzarn/tests/rom_digest_tool_test.cpp 16
  lib/N64Vellum/libzarn/tests/rom_test.cpp 16
  lib/N64Vellum/libzarn/tests/runtime_test.cpp 17
  lib/N64Vellum/libzarn/tests/version_test.cpp 17
  lib/N64Vellum/libzarn/tests/save_test.cpp 18
)
set(ZARN_UNITY_GROUPS_main_tests
  src/main/tests/diagnostics_test.cpp 2
  src/main/tests/flow_test.cpp 3
  src/main/tests/title_idle_test.cpp 3
  src/main/tests/frontend_round_trip_test.cpp 4
  src/main/tests/game_menus_test.cpp 5
  src/main/tests/input_defaults_test.cpp 6
  src/main/tests/match_frame_test.cpp 7
  src/main/tests/mods_page_test.cpp 8
  src/main/tests/rsp_selector_test.cpp 9
  src/main/tests/save_pages_test.cpp 10
  src/main/tests/startup_test.cpp 11
  src/main/tests/unknown_microcode_test.cpp 12
  src/main/tests/window_capture.cpp 13
)
set(ZARN_UNITY_GROUPS_n64os
  lib/N64Vellum/n64os/src/hand_over.cpp 2
  lib/N64Vellum/n64os/src/mesg.cpp 2
  lib/N64Vellum/n64os/src/renderer_context.cpp 3
  lib/N64Vellum/n64os/src/runtime.cpp 3
  lib/N64Vellum/n64os/src/runtime_state.cpp 3
  lib/N64Vellum/n64os/src/thread_end.cpp 3
  lib/N64Vellum/n64os/src/vi.cpp 3
  lib/N64Vellum/n64os/src/threads.cpp 4
  lib/N64Vellum/n64os/src/time.cpp 5
)
set(ZARN_UNITY_GROUPS_n64os_tests
  lib/N64Vellum/n64os/tests/hand_over_test.cpp 2
  lib/N64Vellum/n64os/tests/mesg_test.cpp 2
  lib/N64Vellum/n64os/tests/renderer_context_test.cpp 3
  lib/N64Vellum/n64os/tests/scheduler_test.cpp 3
  lib/N64Vellum/n64os/tests/time_test.cpp 3
  lib/N64Vellum/n64os/tests/thread_end_test.cpp 4
)
set(ZARN_UNITY_GROUPS_n64zarn
  lib/N64Vellum/N64Zarn/src/cxx_operations.cpp 2
  lib/N64Vellum/N64Zarn/src/cxx_prelude.cpp 3
  lib/N64Vellum/N64Zarn/src/generator.cpp 3
  lib/N64Vellum/N64Zarn/src/live_control.cpp 3
  lib/N64Vellum/N64Zarn/src/live_float.cpp 3
  lib/N64Vellum/N64Zarn/src/live_generator.cpp 3
  lib/N64Vellum/N64Zarn/src/live_integer.cpp 3
  lib/N64Vellum/N64Zarn/src/rules.cpp 3
  lib/N64Vellum/N64Zarn/src/scan.cpp 3
  lib/N64Vellum/N64Zarn/src/symbol_file.cpp 3
  lib/N64Vellum/N64Zarn/src/symbol_writer.cpp 3
  lib/N64Vellum/N64Zarn/src/mips_decoder.cpp 4
  lib/N64Vellum/N64Zarn/src/translator.cpp 4
)
set(ZARN_UNITY_GROUPS_n64zarn_tests
  lib/N64Vellum/N64Zarn/tests/differential_test.cpp 2
  lib/N64Vellum/N64Zarn/tests/rules_test.cpp 2
  lib/N64Vellum/N64Zarn/tests/live_generator_test.cpp 3
  lib/N64Vellum/N64Zarn/tests/scan_test.cpp 4
  lib/N64Vellum/N64Zarn/tests/symbol_file_test.cpp 5
  lib/N64Vellum/N64Zarn/tests/translator_test.cpp 6
)
set(ZARN_UNITY_GROUPS_prism_app
  renderer/app/src/application_window.cpp 2
  renderer/app/src/frame_handover.cpp 2
  renderer/app/src/frame_matching.cpp 2
  renderer/app/src/immediate_render.cpp 2
  renderer/app/src/inspector_window.cpp 2
  renderer/app/src/output_frame.cpp 2
  renderer/app/src/present_diagnostics.cpp 2
  renderer/app/src/render_hooks.cpp 2
  renderer/app/src/screen_update.cpp 2
  renderer/app/src/transform_stages.cpp 2
  renderer/app/src/workload_queue.cpp 2
  renderer/app/src/world_pass.cpp 2
  renderer/app/src/present_queue.cpp 3
  renderer/app/src/vi.cpp 4
)
set(ZARN_UNITY_GROUPS_prism_dl
  renderer/dl/src/commands_3d.cpp 2
  renderer/dl/src/draw_call_completion.cpp 2
  renderer/dl/src/full_sync_steps.cpp 2
  renderer/dl/src/gbi_database.cpp 2
  renderer/dl/src/gbi_manager.cpp 2
  renderer/dl/src/interpreter.cpp 2
  renderer/dl/src/light_estimate.cpp 2
  renderer/dl/src/rdp.cpp 2
  renderer/dl/src/rdp_tmem.cpp 2
  renderer/dl/src/rsp.cpp 2
  renderer/dl/src/rsp_vertex.cpp 2
  renderer/dl/src/commands_extended.cpp 3
  renderer/dl/src/flow_commands.cpp 3
  renderer/dl/src/rsp_groups.cpp 3
  renderer/dl/src/commands_rdp.cpp 4
  renderer/dl/src/draw_calls.cpp 4
  renderer/dl/src/rsp_triangles.cpp 4
  renderer/dl/src/texture_resolution.cpp 4
  renderer/dl/src/full_sync.cpp 5
  renderer/dl/src/rdp_rects.cpp 5
  renderer/dl/src/rsp_modes.cpp 5
  renderer/dl/src/state.cpp 5
)
set(ZARN_UNITY_GROUPS_prism_draw
  renderer/draw/src/pair_layout.cpp 2
  renderer/draw/src/pair_recording.cpp 2
)
set(ZARN_UNITY_GROUPS_prism_fb
  renderer/fb/src/framebuffer_tmem.cpp 2
  renderer/fb/src/render_target.cpp 2
)
set(ZARN_UNITY_GROUPS_prism_inspector
  renderer/inspector/src/inspector_plot.cpp 2
  renderer/inspector/src/inspector_render_state.cpp 2
  renderer/inspector/src/inspector_state.cpp 3
  renderer/inspector/src/inspector_textures.cpp 3
)
set(ZARN_UNITY_GROUPS_prism_presets
  renderer/presets/src/preset_file.cpp 2
  renderer/presets/src/rdp_json.cpp 3
)
set(ZARN_UNITY_GROUPS_prism_shaders
  renderer/shaders/src/render_params.cpp 2
  renderer/shaders/src/shader_cache.cpp 2
  renderer/shaders/src/uber_shader_set.cpp 2
  renderer/shaders/src/shader_compiler.cpp 3
)
set(ZARN_UNITY_GROUPS_prism_spirv
  renderer/shaders/spirv/spirv_optimizer.cpp 2
)
set(ZARN_UNITY_GROUPS_render_interface_asan_tests
  render_interface/vulkan/src/vulkan_conversions.cpp 2
  render_interface/vulkan/src/vulkan_descriptors.cpp 2
  render_interface/vulkan/src/vulkan_pipeline_compiler.cpp 2
  render_interface/vulkan/src/vulkan_swap_chain.cpp 2
  render_interface/vulkan/src/vulkan_functions.cpp 3
  render_interface/vulkan/src/vulkan_selection.cpp 3
  render_interface/vulkan/src/vulkan_window.cpp 3
  render_interface/vulkan/src/vulkan_interface.cpp 4
)
set(ZARN_UNITY_GROUPS_render_interface_tests
  render_interface/tests/vulkan_device_test.cpp 2
  render_interface/tests/vulkan_fixture.cpp 3
  render_interface/tests/vulkan_pipeline_compiler_test.cpp 3
  render_interface/tests/vulkan_rendering_test.cpp 3
  render_interface/tests/vulkan_swap_chain_test.cpp 3
)
set(ZARN_UNITY_GROUPS_renderer_app_tests
  renderer/app/tests/golden_frame_test.cpp 2
  renderer/app/tests/present_diagnostics_test.cpp 2
  renderer/app/tests/vi_test.cpp 2
  renderer/app/tests/workload_test.cpp 2
  renderer/app/tests/inspector_window_test.cpp 3
  renderer/app/tests/presentation_test.cpp 4
  renderer/app/tests/rdp_lists_coverage_test.cpp 5
  renderer/app/tests/rdp_lists_depth_test.cpp 5
  renderer/app/tests/rdp_lists_fills_sampling_test.cpp 5
  renderer/app/tests/rdp_lists_pipeline_test.cpp 5
  renderer/app/tests/screen_update_test.cpp 5
  renderer/app/tests/world_pass_test.cpp 6
)
set(ZARN_UNITY_GROUPS_renderer_common_tests
  renderer/common/tests/user_configuration_test.cpp 2
)
set(ZARN_UNITY_GROUPS_renderer_dl_tests
  renderer/dl/tests/commands_2d_test.cpp 2
  renderer/dl/tests/commands_extended_test.cpp 2
  renderer/dl/tests/commands_rdp_test.cpp 2
  renderer/dl/tests/draw_call_test.cpp 2
  renderer/dl/tests/rdp_state_test.cpp 2
  renderer/dl/tests/state_test.cpp 2
  renderer/dl/tests/transform_group_test.cpp 2
  renderer/dl/tests/draw_call_completion_test.cpp 3
  renderer/dl/tests/full_sync_test.cpp 3
  renderer/dl/tests/rects_test.cpp 3
  renderer/dl/tests/tmem_test.cpp 3
  renderer/dl/tests/light_estimate_test.cpp 4
  renderer/dl/tests/texture_resolution_test.cpp 4
)
set(ZARN_UNITY_GROUPS_renderer_draw_tests
  renderer/draw/tests/pair_layout_test.cpp 2
  renderer/draw/tests/recording_test.cpp 2
  renderer/fb/tests/fb_fixture.cpp 2
)
set(ZARN_UNITY_GROUPS_renderer_fb_tests
  renderer/fb/tests/fb_fixture.cpp 2
  renderer/fb/tests/ram_conversion_test.cpp 3
  renderer/fb/tests/tmem_regions_test.cpp 3
)
set(ZARN_UNITY_GROUPS_renderer_inspector_tests
  renderer/inspector/tests/inspector_state_test.cpp 2
  renderer/inspector/tests/inspector_test.cpp 2
  renderer/inspector/tests/inspector_textures_test.cpp 2
)
set(ZARN_UNITY_GROUPS_renderer_math_tests
  renderer/math/tests/math_test.cpp 2
)
set(ZARN_UNITY_GROUPS_renderer_presets_tests
  renderer/presets/tests/preset_json_test.cpp 2
)
set(ZARN_UNITY_GROUPS_renderer_shaders_tests
  renderer/shaders/tests/gpu_helpers.cpp 2
  renderer/shaders/tests/raster_shaders_test.cpp 3
  renderer/shaders/tests/texture_decode_test.cpp 3
  renderer/shaders/tests/render_flags_test.cpp 4
  renderer/shaders/tests/spirv_test_helpers.cpp 4
)
set(ZARN_UNITY_GROUPS_renderer_spirv_tests
  renderer/shaders/tests/spirv_optimizer_test.cpp 2
)
set(ZARN_UNITY_GROUPS_renderer_textures
  renderer/textures/src/texture_cache_packs.cpp 2
  renderer/textures/src/texture_dds.cpp 2
  renderer/textures/src/texture_png.cpp 3
  renderer/textures/src/tmem_hash.cpp 4
)
set(ZARN_UNITY_GROUPS_renderer_textures_tests
  renderer/textures/tests/file_system_test.cpp 2
  renderer/textures/tests/low_mip_cache_test.cpp 3
  renderer/textures/tests/texture_upload_test.cpp 3
  renderer/textures/tests/pack_save_test.cpp 4
  renderer/textures/tests/png_test.cpp 4
  renderer/textures/tests/replacement_database_test.cpp 4
  renderer/textures/tests/replacement_map_test.cpp 5
  renderer/textures/tests/texture_cache_test.cpp 5
  renderer/textures/tests/texture_registry_test.cpp 5
  renderer/textures/tests/texture_map_test.cpp 6
  renderer/textures/tests/tmem_hash_test.cpp 6
)
set(ZARN_UNITY_GROUPS_rml
  lib/ZarnFrontend/rml/src/element.cpp 2
  lib/ZarnFrontend/rml/src/font.cpp 2
  lib/ZarnFrontend/rml/src/markup.cpp 2
  lib/ZarnFrontend/rml/src/property.cpp 2
  lib/ZarnFrontend/rml/src/render.cpp 2
  lib/ZarnFrontend/rml/src/paint.cpp 3
  lib/ZarnFrontend/rml/src/style.cpp 3
  lib/ZarnFrontend/rml/src/stylesheet.cpp 3
  lib/ZarnFrontend/rml/src/scroll.cpp 4
)
set(ZARN_UNITY_GROUPS_rml_tests
  lib/ZarnFrontend/rml/tests/events_test.cpp 2
  lib/ZarnFrontend/rml/tests/paint_test.cpp 2
  lib/ZarnFrontend/rml/tests/tree_test.cpp 2
  lib/ZarnFrontend/rml/tests/forms_test.cpp 3
  lib/ZarnFrontend/rml/tests/layout_test.cpp 4
  lib/ZarnFrontend/rml/tests/style_test.cpp 4
  lib/ZarnFrontend/rml/tests/replaced_test.cpp 5
)
set(ZARN_UNITY_GROUPS_rsp_tests
  rsp/tests/audio_paths_test.cpp 2
  rsp/tests/audio_synthesis_test.cpp 3
)
set(ZARN_UNITY_GROUPS_translated
  translated/frontend/elements/elem_dispatch.cpp 2
  translated/frontend/elements/elem_league_grid.cpp 2
  translated/frontend/elements/elem_meters.cpp 2
  translated/frontend/elements/elem_name_entry.cpp 3
  translated/frontend/elements/elem_result_rows.cpp 3
  translated/frontend/elements/elem_player_cards.cpp 4
  translated/frontend/elements/elem_stats_list.cpp 4
  translated/frontend/elements/element_labels.cpp 5
  translated/frontend/elements/element_panels.cpp 5
  translated/frontend/elements/element_values.cpp 6
  translated/frontend/elements/emitters.cpp 7
  translated/frontend/elements/slot_names.cpp 7
  translated/frontend/elements/side_markers.cpp 8
  translated/frontend/elements/status_panels.cpp 8
  translated/frontend/intro/staff_roll.cpp 2
  translated/frontend/layout/image_cache.cpp 2
  translated/frontend/layout/layout.cpp 3
  translated/frontend/layout/layout_text.cpp 3
  translated/frontend/layout/layout_items.cpp 4
  translated/frontend/layout/sprites.cpp 5
  translated/frontend/menus/back_navigation.cpp 2
  translated/frontend/menus/menu_frame.cpp 3
  translated/frontend/menus/menu_state.cpp 4
  translated/frontend/menus/requests.cpp 4
  translated/frontend/menus/roster_edit.cpp 5
  translated/frontend/menus/roster_grid.cpp 6
  translated/frontend/menus/roster_groups.cpp 6
  translated/frontend/menus/screen_logic.cpp 6
  translated/frontend/menus/screen_pads.cpp 7
  translated/frontend/menus/select_screens.cpp 7
  translated/frontend/menus/stats_screen.cpp 7
  translated/frontend/menus/screen_titles.cpp 8
  translated/frontend/menus/screen_work.cpp 9
  translated/frontend/menus/settings_screens.cpp 10
  translated/frontend/menus/slot_screens.cpp 11
  translated/frontend/saves/custom_list.cpp 2
  translated/frontend/saves/custom_record.cpp 3
  translated/frontend/saves/pak_manager.cpp 4
  translated/frontend/saves/request_saves.cpp 4
  translated/frontend/saves/save_blocks.cpp 5
  translated/frontend/saves/save_memory.cpp 5
  translated/frontend/saves/save_pak.cpp 5
  translated/frontend/saves/save_record.cpp 5
  translated/frontend/saves/save_parts.cpp 6
  translated/frontend/series/db_series.cpp 2
  translated/frontend/series/match_setup.cpp 3
  translated/frontend/series/ranking.cpp 3
  translated/frontend/series/series_saves.cpp 3
  translated/frontend/series/tally_screens.cpp 3
  translated/frontend/series/series_match.cpp 4
  translated/frontend/series/team_screens.cpp 4
  translated/frontend/series/series_screens.cpp 5
  translated/frontend/series/series_setup.cpp 6
  translated/frontend/text/text_builders.cpp 2
  translated/main/game/asset_checks.cpp 2
  translated/main/game/audio_start.cpp 2
  translated/main/game/music_sfx.cpp 2
  translated/main/game/sound_requests.cpp 2
  translated/main/game/body.cpp 3
  translated/main/game/db.cpp 3
  translated/main/game/model.cpp 3
  translated/main/game/pose.cpp 3
  translated/main/game/recolour.cpp 3
  translated/main/game/gfx.cpp 4
  translated/main/game/rumble_requests.cpp 4
  translated/main/game/instance.cpp 5
  translated/main/game/text_image.cpp 5
  translated/main/game/lzss.cpp 6
  translated/main/game/rope.cpp 6
  translated/main/game/scene.cpp 7
  translated/main/sdk/audio_cseqp.cpp 2
  translated/main/sdk/audio_envmixer.cpp 3
  translated/main/sdk/audio_events.cpp 3
  translated/main/sdk/audio_midi_seq.cpp 4
  translated/main/sdk/audio_resampler.cpp 4
  translated/main/sdk/audio_voices.cpp 4
  translated/main/sdk/audio_sndp.cpp 5
  translated/main/sdk/matrix.cpp 6
  translated/main/sdk/os_dormant.cpp 6
  translated/main/sdk/pak_volume.cpp 6
  translated/main/sdk/video_task.cpp 6
  translated/main/sdk/memory_math.cpp 7
  translated/main/sdk/serial.cpp 7
  translated/main/sdk/trig_builders.cpp 7
  translated/match/actions/damage_states.cpp 2
  translated/match/actions/flank.cpp 2
  translated/match/actions/getup.cpp 2
  translated/match/actions/situation_pairs.cpp 2
  translated/match/actions/direction_tests.cpp 3
  translated/match/actions/neutral_branches.cpp 3
  translated/match/actions/facing.cpp 4
  translated/match/actions/flight.cpp 5
  translated/match/actions/glide.cpp 6
  translated/match/actions/guard.cpp 6
  translated/match/actions/side_approach.cpp 6
  translated/match/actions/health.cpp 7
  translated/match/actions/hit_detection.cpp 7
  translated/match/actions/hit_reaction.cpp 7
  translated/match/actions/motion_control.cpp 7
  translated/match/actions/short_states.cpp 7
  translated/match/actions/lying.cpp 8
  translated/match/actions/reactions.cpp 9
  translated/match/actions/ring_levels.cpp 10
  translated/match/actions/running.cpp 11
  translated/match/actions/struck_reaction.cpp 12
  translated/match/actions/walk.cpp 13
  translated/match/ai/cpu_holds.cpp 2
  translated/match/ai/cpu_openings.cpp 2
  translated/match/ai/cpu_placing.cpp 2
  translated/match/ai/cpu_timed.cpp 2
  translated/match/edge/corner_dive.cpp 2
  translated/match/edge/edge_moves.cpp 3
  translated/match/holds/grapple_attempt.cpp 2
  translated/match/holds/pair_placement.cpp 2
  translated/match/holds/grapple_contact.cpp 3
  translated/match/holds/grapple_hold.cpp 4
  translated/match/holds/grapple_walks.cpp 5
  translated/match/holds/pair_engine.cpp 6
  translated/match/holds/pair_holds.cpp 7
  translated/match/holds/submission.cpp 8
  translated/match/hud/hud_callouts.cpp 2
  translated/match/hud/hud_panels.cpp 3
  translated/match/hud/hud_requests.cpp 3
  translated/match/moves/mash.cpp 2
  translated/match/moves/moves.cpp 2
  translated/match/moves/props.cpp 2
  translated/match/moves/own_moves.cpp 3
  translated/match/moves/placed_moves.cpp 3
  translated/match/moves/prop_moves.cpp 4
  translated/match/moves/prop_requests.cpp 5
  translated/match/moves/run_moves.cpp 5
  translated/match/moves/strike_combo.cpp 6
  translated/match/moves/strike_engine.cpp 7
  translated/match/moves/throws.cpp 7
  translated/match/moves/strike_moves.cpp 8
  translated/match/shell/flow.cpp 2
  translated/match/shell/random.cpp 2
  translated/match/shell/scene.cpp 2
  translated/match/shell/judge.cpp 3
  translated/match/shell/victory.cpp 3
  translated/match/shell/rating.cpp 4
  translated/match/shell/shell.cpp 5
  translated/match/shell/stats.cpp 5
  translated/match/shell/team.cpp 6
  translated/match/shell/text_layer.cpp 7
  translated/match/shell/update_loop.cpp 8
)
set(ZARN_UNITY_GROUPS_translated_render_tests
  translated/render_tests/fe_elements_render_test.cpp 2
  translated/render_tests/fe_frame_test.cpp 3
  translated/render_tests/fe_layout_test.cpp 4
  translated/render_tests/fe_screens_render_test.cpp 5
  translated/render_tests/fe_sprite_test.cpp 6
  translated/tests/core_fixture.cpp 6
  translated/tests/main_registered.cpp 6
  translated/tests/sdk_fixture.cpp 6
  translated/render_tests/fill_render_test.cpp 7
  translated/render_tests/match_hud_frame_test.cpp 7
  translated/render_tests/match_hud_prop_test.cpp 8
  translated/render_tests/match_text_render_test.cpp 9
  translated/render_tests/motion_two_frames_test.cpp 10
  translated/render_tests/text_line_test.cpp 11
)
set(ZARN_UNITY_GROUPS_translated_tests
  translated/frontend/elements/fe_emitters_test.cpp 2
  translated/frontend/intro/fe_scene_test.cpp 2
  translated/frontend/intro/fe_tracks_test.cpp 2
  translated/frontend/layout/fe_image_cache_test.cpp 2
  translated/frontend/menus/fe_menu_test.cpp 2
  translated/frontend/menus/fe_requests_test.cpp 2
  translated/frontend/saves/fe_save_test.cpp 2
  translated/frontend/elements/fe_meters_test.cpp 3
  translated/frontend/menus/fe_screen_work_test.cpp 3
  translated/frontend/menus/fe_state_test.cpp 3
  translated/tests/fe_stats_e2e_test.cpp 3
  translated/frontend/elements/fe_rows_test.cpp 4
  translated/frontend/layout/fe_layers_test.cpp 5
  translated/frontend/layout/fe_layout_test.cpp 6
  translated/frontend/layout/fe_sprites_test.cpp 7
  translated/frontend/menus/fe_screens_test.cpp 7
  translated/frontend/menus/fe_select_test.cpp 8
  translated/frontend/text/fe_text_test.cpp 8
  translated/frontend/menus/fe_settings_test.cpp 9
  translated/frontend/menus/fe_slots_test.cpp 10
  translated/frontend/menus/fe_stats_test.cpp 11
  translated/frontend/saves/fe_custom_test.cpp 12
  translated/frontend/series/fe_db_series_test.cpp 13
  translated/frontend/series/fe_series_steps_test.cpp 14
  translated/frontend/series/fe_series_test.cpp 15
  translated/main/game/appearance_test.cpp 16
  translated/main/game/assets_test.cpp 16
  translated/main/game/body_test.cpp 17
  translated/main/game/boot_test.cpp 17
  translated/main/game/gfx_test.cpp 17
  translated/main/game/box_wrestler_pose_test.cpp 18
  translated/main/game/motion_test.cpp 18
  translated/main/game/controller_test.cpp 19
  translated/main/sdk/audio_bank_test.cpp 19
  translated/main/sdk/audio_cmds_test.cpp 19
  translated/main/sdk/audio_cseqp_test.cpp 19
  translated/main/sdk/audio_seqp_test.cpp 19
  translated/main/sdk/audio_sndp_test.cpp 19
  translated/main/sdk/audio_voices_test.cpp 19
  translated/main/game/db_test.cpp 20
  translated/main/game/game_math_test.cpp 20
  translated/main/game/heap_test.cpp 21
  translated/main/game/image_test.cpp 21
  translated/main/game/instance_test.cpp 22
  translated/main/game/model_test.cpp 22
  translated/main/game/lzss_test.cpp 23
  translated/main/game/pose_test.cpp 24
  translated/main/game/recolour_test.cpp 25
  translated/main/game/text_test.cpp 25
  translated/main/game/rom_overlay_test.cpp 26
  translated/main/game/rope_test.cpp 27
  translated/main/game/scheduler_test.cpp 27
  translated/main/game/scene_test.cpp 28
  translated/main/game/shadow_test.cpp 28
  translated/main/game/text_image_test.cpp 28
  translated/main/game/sound_test.cpp 29
  translated/main/game/texture_test.cpp 30
  translated/main/sdk/audio_cseq_test.cpp 31
  translated/main/sdk/audio_loaders_test.cpp 31
  translated/main/sdk/audio_envmixer_test.cpp 32
  translated/main/sdk/audio_events_test.cpp 33
  translated/main/sdk/audio_fx_test.cpp 33
  translated/main/sdk/audio_midi_seq_test.cpp 34
  translated/main/sdk/audio_records_test.cpp 34
  translated/main/sdk/memory_math_test.cpp 34
  translated/main/sdk/audio_resampler_test.cpp 35
  translated/main/sdk/audio_synth_test.cpp 36
  translated/main/sdk/matrix_test.cpp 37
  translated/main/sdk/pak_volume_test.cpp 37
  translated/main/sdk/serial_test.cpp 37
  translated/main/sdk/trig_builders_test.cpp 38
  translated/main/sdk/video_os_test.cpp 38
  translated/match/actions/match_action_test.cpp 39
  translated/match/ai/match_cpu_test.cpp 39
  translated/match/hud/match_hud_test.cpp 39
  translated/match/actions/match_branches_test.cpp 40
  translated/match/camera/match_camera_test.cpp 40
  translated/match/hud/match_hud_show_test.cpp 40
  translated/match/moves/match_moves_test.cpp 40
  translated/match/shell/match_scene_test.cpp 40
  translated/match/shell/match_victory_test.cpp 40
  translated/match/actions/match_down_states_test.cpp 41
  translated/match/moves/match_props_test.cpp 41
  translated/match/actions/match_hits_test.cpp 42
  translated/match/actions/match_library_test.cpp 43
  translated/match/shell/match_flow_test.cpp 43
  translated/match/actions/match_states_test.cpp 44
  translated/match/actions/match_walk_test.cpp 45
  translated/match/shell/match_presentation_test.cpp 45
  translated/match/edge/match_edge_test.cpp 46
  translated/match/holds/match_grapple_test.cpp 47
  translated/match/holds/match_holds_test.cpp 48
  translated/match/holds/match_pairs_test.cpp 49
  translated/match/moves/match_combos_test.cpp 50
  translated/match/moves/match_select_test.cpp 51
  translated/match/moves/match_strikes_test.cpp 52
  translated/match/shell/match_shell_test.cpp 52
  translated/match/moves/match_throws_test.cpp 53
  translated/match/shell/match_team_test.cpp 54
  translated/tests/audio_e2e_test.cpp 55
  translated/tests/audio_synth_e2e_test.cpp 56
  translated/tests/boot_e2e_test.cpp 57
  translated/tests/core_fixture.cpp 58
  translated/tests/fe_save_e2e_test.cpp 58
  translated/tests/fe_fixture.cpp 59
  translated/tests/main_registered.cpp 60
  translated/tests/match_cpu_boot_test.cpp 60
  translated/tests/match_fixture.cpp 60
  translated/tests/match_team_boot_test.cpp 61
  translated/tests/routine_tables_test.cpp 61
  translated/tests/sdk_fixture.cpp 61
)
set(ZARN_UNITY_GROUPS_zarn_test_support
  tests/support/src/frontend_element_data.cpp 2
  tests/support/src/model_assets.cpp 2
  tests/support/src/null_render_context.cpp 2
  tests/support/src/rdram_harness.cpp 2
  tests/support/src/save_data.cpp 2
  tests/support/src/support.cpp 2
  tests/support/src/synthetic_cart.cpp 2
  tests/support/src/text_font.cpp 2
  tests/support/src/zip_writer.cpp 2
  tests/support/src/frontend_scene_data.cpp 3
  tests/support/src/match_data.cpp 3
  tests/support/src/match_hud_files.cpp 3
  tests/support/src/mips_corpus.cpp 3
  tests/support/src/rom_builder.cpp 3
  tests/support/src/sound_bank_data.cpp 3
  tests/support/src/match_motion_data.cpp 4
)
set(ZARN_UNITY_GROUPS_zarninput
  input/src/controls_json.cpp 2
  input/src/devices.cpp 2
  input/src/events.cpp 2
  input/src/defaults.cpp 3
  input/src/inputs.cpp 3
  input/src/motion.cpp 3
  input/src/scan.cpp 3
  input/src/ui_defaults.cpp 3
  input/src/profiles.cpp 4
  input/src/ui_services.cpp 5
)
set(ZARN_UNITY_GROUPS_zarnui
  lib/ZarnFrontend/zarnui/src/core/icon_button.cpp 2
  lib/ZarnFrontend/zarnui/src/core/program_config.cpp 2
  lib/ZarnFrontend/zarnui/src/core/radio.cpp 2
  lib/ZarnFrontend/zarnui/src/core/render_interface.cpp 2
  lib/ZarnFrontend/zarnui/src/core/rml_sdl.cpp 3
  lib/ZarnFrontend/zarnui/src/core/select.cpp 4
  lib/ZarnFrontend/zarnui/src/core/shown_contexts.cpp 4
  lib/ZarnFrontend/zarnui/src/core/slider.cpp 4
  lib/ZarnFrontend/zarnui/src/core/style.cpp 4
  lib/ZarnFrontend/zarnui/src/core/tabs.cpp 5
  lib/ZarnFrontend/zarnui/src/core/text_input.cpp 5
  lib/ZarnFrontend/zarnui/src/core/texture_pack_target.cpp 5
  lib/ZarnFrontend/zarnui/src/core/texture_packs.cpp 5
  lib/ZarnFrontend/zarnui/src/core/theme.cpp 5
  lib/ZarnFrontend/zarnui/src/core/toggle.cpp 5
  lib/ZarnFrontend/zarnui/src/core/ui_context.cpp 5
  lib/ZarnFrontend/zarnui/src/core/ui_frame.cpp 5
  lib/ZarnFrontend/zarnui/src/core/ui_state.cpp 5
  lib/ZarnFrontend/zarnui/src/screens/config_page.cpp 2
  lib/ZarnFrontend/zarnui/src/screens/controls_page.cpp 2
  lib/ZarnFrontend/zarnui/src/screens/drop_files.cpp 2
  lib/ZarnFrontend/zarnui/src/screens/game_mode_menu.cpp 2
  lib/ZarnFrontend/zarnui/src/screens/input_services.cpp 2
  lib/ZarnFrontend/zarnui/src/screens/launcher.cpp 2
  lib/ZarnFrontend/zarnui/src/screens/mod_menu.cpp 2
  lib/ZarnFrontend/zarnui/src/screens/modal.cpp 2
  lib/ZarnFrontend/zarnui/src/screens/options_page.cpp 2
  lib/ZarnFrontend/zarnui/src/screens/player_card.cpp 3
  lib/ZarnFrontend/zarnui/src/screens/prompt.cpp 3
  lib/ZarnFrontend/zarnui/src/screens/tab_order.cpp 3
)
set(ZARN_UNITY_GROUPS_zarnui_tests
  lib/ZarnFrontend/zarnui/tests/config_test.cpp 2
  lib/ZarnFrontend/zarnui/tests/containers_test.cpp 3
  lib/ZarnFrontend/zarnui/tests/controls_page_test.cpp 3
  lib/ZarnFrontend/zarnui/tests/controls_test.cpp 4
  lib/ZarnFrontend/zarnui/tests/element_test.cpp 4
  lib/ZarnFrontend/zarnui/tests/elements_test.cpp 4
  lib/ZarnFrontend/zarnui/tests/element_color_test.cpp 5
  lib/ZarnFrontend/zarnui/tests/file_dialog_test.cpp 6
  lib/ZarnFrontend/zarnui/tests/icon_button_test.cpp 7
  lib/ZarnFrontend/zarnui/tests/launcher_test.cpp 7
  lib/ZarnFrontend/zarnui/tests/mod_menu_test.cpp 7
  lib/ZarnFrontend/zarnui/tests/modal_test.cpp 7
  lib/ZarnFrontend/zarnui/tests/navigation_test.cpp 7
  lib/ZarnFrontend/zarnui/tests/prism_context_test.cpp 7
  lib/ZarnFrontend/zarnui/tests/program_config_test.cpp 7
  lib/ZarnFrontend/zarnui/tests/prompt_test.cpp 7
  lib/ZarnFrontend/zarnui/tests/radio_test.cpp 7
  lib/ZarnFrontend/zarnui/tests/render_interface_test.cpp 7
  lib/ZarnFrontend/zarnui/tests/select_test.cpp 8
  lib/ZarnFrontend/zarnui/tests/slider_test.cpp 8
  lib/ZarnFrontend/zarnui/tests/style_test.cpp 8
  lib/ZarnFrontend/zarnui/tests/tab_order_test.cpp 9
  lib/ZarnFrontend/zarnui/tests/tabs_test.cpp 9
  lib/ZarnFrontend/zarnui/tests/texture_packs_test.cpp 9
  lib/ZarnFrontend/zarnui/tests/toggle_test.cpp 9
  lib/ZarnFrontend/zarnui/tests/ui_context_test.cpp 9
  lib/ZarnFrontend/zarnui/tests/ui_frame_test.cpp 9
  lib/ZarnFrontend/zarnui/tests/ui_state_test.cpp 9
  render_interface/tests/vulkan_fixture.cpp 10
)
