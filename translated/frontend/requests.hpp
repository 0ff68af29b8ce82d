// The front end's requests: the scripted sequences played one step a frame over the menus
// (announcements, questions, fades into a match or back to the start, the unlock list and the
// staff roll), their music, and the small routines the steps share.
#pragma once

#include <cstdint>
#include <span>

#include "save.hpp"
#include "screen_logic.hpp"

namespace frontend {

namespace rq {
constexpr uint32_t unlock_all_mask = 0x03313701;
// Layout parameters of the request lines.
constexpr uint32_t P1 = 0x18008, P2 = 0x8008, P3 = 8, P4 = 0x88008, P5 = 0x18048;

// The request codes: while request_code holds one, each frame runs its step. Codes without a
// step restart the front end in the menus.
enum Code : int32_t {
    kNone = 0,
    // a two-team series decided
    kTeamSeriesMarks = 1,
    kTeamSeriesResult = 2,
    kTeamSeriesFadeOut = 3,
    kTeamSeriesRestart = 4,
    // a league's end, its standings and its champion
    kLeagueEnd = 5,
    kLeagueStandings = 6,
    kLeadersFirst = 7,
    kLeadersLast = 14,
    kLeagueDecided = 15,
    kLeagueUnplayedQuestion = 16,
    kChampionFade = 17,
    kChampionFadeOut = 18,
    kLeagueToTournament = 19,
    kDbLeagueLost = 20,
    kChampionToRestart = 21,
    // a series champion
    kSeriesChampion = 22,
    kSeriesChampionShown = 23,
    kSeriesChampionFadeOut = 24,
    kDbSeriesLost = 25,
    kFadeToStaffRoll = 26,
    kLostToRestart = 27,
    kFadeInDbSeriesLost = 28,
    kFadeInDbMatch = 29,
    kFadeToDbMatch = 30,
    // into a database-series match
    kDbMatchPrepare = 31,
    kDbMatchTitle = 32,
    kDbMatchCaption = 33,
    kDbMatchFadeOut = 34,
    kDbMatchLeave = 35,
    // the unlock announcements
    kUnlockFadeIn = 37,
    kUnlockFadeInDark = 38,
    kUnlockFanfare = 39,
    kUnlockLines = 40,
    kUnlockCharacterFirst = 41,
    kUnlockCharacterLast = 46,
    kUnlockList = 47,
    kUnlockListFadeOut = 48,
    // database-series bouts and their outcome
    kDbBoutFadeIn = 50,
    kDbBoutMode = 51,
    kDbBoutTitle = 52,
    kDbBoutCaption = 53,
    kDbBoutFadeOut = 54,
    kDbBoutLeave = 55,
    kDbWonFlash = 57,
    kDbWonShown = 58,
    kDbLostFade = 59,
    kDbLostShown = 60,
    kDbWonFadeOut = 61,
    kFadeToRestart = 62,
    // saving a series, a played match's record
    kSaveQuestionFade = 63,
    kSaveQuestion = 64,
    kSaveDone = 65,
    kSaveClose = 66,
    kMatchDetailFade = 67,
    kMatchDetail = 68,
    kMatchDetailClose = 69,
    // the save medium's status panel (74..81 one step)
    kStatusFade = 73,
    kStatusFirst = 74,
    kStatusSecond = 75,
    kStatusThird = 76,
    kStatusLast = 81,
    kStatusClose = 82,
    // the Controller Pak manager
    kPakCheck = 83,
    kPakManagerOpen = 84,
    kPakManager = 85,
    kPakDeleteFile = 86,
    kPakEraseAll = 87,
    kPakManagerClose = 93,
    // confirmations
    kCustomQuestionFade = 94,
    kCustomQuestion = 95,
    kRosterQuestionFade = 99,
    kRosterQuestion = 100,
    kRosterClose = 106,
    // the staff roll and the way back to the title
    kStaffRollStart = 107,
    kStaffRoll = 108,
    kStaffRollEnd = 109,
    kStaffRollHold = 110,
    kToTitle = 113,
    kQuitQuestionFade = 114,
    kQuitQuestion = 115,
    kQuitFadeOut = 116,
    kLeaveQuestionFade = 121,
    kLeaveQuestion = 122,
    kLeaveFadeIn = 123,
    // back to the screen, or restarted in the menus
    kBackToScreen = 128,
    kDimToRestart = 129,
    kRestartInMenus = 130,
};
// Codes 1..kLastStep have a row in the step tables.
constexpr int32_t kLastStep = 129;
} // namespace rq

// One frame of a request step, and the words every step reads and writes.
struct RequestFrame {
    uint8_t* rdram;
    RegisterContext* ctx;
    int32_t t; // the step's frame count

    int32_t fade() const { return rdram_read_s32(rdram, data::menu_fade); }
    void fade(int32_t v) { rdram_write_u32(rdram, data::menu_fade, uint32_t(v)); }
    void sound(int32_t id) { rdram_write_u32(rdram, data::request_sound, uint32_t(id)); }
    // On to step `code` from its first frame, or keeping the frame count.
    void go(int32_t code) {
        rdram_write_u32(rdram, data::request_code, uint32_t(code));
        rdram_write_u32(rdram, data::request_counter, 0);
    }
    void go_kept(int32_t code) { rdram_write_u32(rdram, data::request_code, uint32_t(code)); }
    uint16_t held() const { return rdram_read_u16(rdram, data::fe_input + fe_input::held); }
    uint16_t pressed() const { return rdram_read_u16(rdram, data::fe_input + fe_input::pressed); }
};

// The steps of saving a series, the save-medium status, the Controller Pak manager and the
// confirmations (codes 63..69, 73..87, 93..95, 99, 100, 106, 114..116, 121..123): one frame of
// step `code`. False when the code has no such step.
bool request_save_step(uint8_t* rdram, RegisterContext* ctx, int32_t code);

} // namespace frontend
