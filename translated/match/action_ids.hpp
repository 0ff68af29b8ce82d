// The action ids: a wrestler's +0x0A, the index of its handler in data::action_handler_table.
// One name an id, for every file that sets, changes or tests an action. A name says what the
// wrestler does in it or, where that is all the code tells, what starts it. A linked pair's
// partner takes the id after its leader's.
#pragma once

#include <cstdint>

namespace match {

constexpr int16_t kActionWait = 0;           // an entrance's wait before the match starts
constexpr int16_t kActionStanding = 1;       // standing up / back on its feet, then neutral
constexpr int16_t kActionSideHold = 2;       // holding against a ring side
constexpr int16_t kActionRun = 3;            // running
constexpr int16_t kActionRopeRun = 4;        // running to the ropes and rebounding
constexpr int16_t kActionRunLR = 6;          // L or R while running
constexpr int16_t kActionRunB = 7;           // B while running
constexpr int16_t kActionApronR = 8;         // R on the apron
constexpr int16_t kActionCorner = 9;         // going up a ring corner
constexpr int16_t kActionThrowReversed = 10; // the thrown wrestler reverses the throw
constexpr int16_t kActionThrown = 11;        // thrown
constexpr int16_t kActionCornerSlumped = 19; // slumped in a corner
constexpr int16_t kActionWalk = 22;          // walking by the stick
constexpr int16_t kActionCatchRunner = 24;   // L at an opponent running along the line between them
constexpr int16_t kActionCaughtRunning = 25; // a runner caught
// B: held (a charge after 8 frames), then the strike on release.
constexpr int16_t kActionStrikeHold = 29, kActionStrikeCharged = 30, kActionStrikeRunner = 31, kActionStrike = 32,
                  kActionPropStrike = 33, kActionPropStrikeCharged = 34;
constexpr int16_t kActionPropLyingAttack = 35; // B at a lying opponent with a prop in hand (80 without)
constexpr int16_t kActionStrikeOpen = 36;      // B at an open opponent in reach
constexpr int16_t kActionRunStrikeOpen = 37;   // the same while running
constexpr int16_t kActionStruck = 38;          // struck or bumped
constexpr int16_t kActionKnockedBack = 39, kActionStagger = 40; // a hit's outcomes (40 where the hit says so)
constexpr int16_t kActionNeutral = 41;                          // stands free, walks, decides what a button starts
constexpr int16_t kActionLying = 42;                            // lying on the mat
constexpr int16_t kActionDazed = 43;                            // on its feet but dazed
constexpr int16_t kActionRollAway = 44;                         // a lying wrestler rolls away
// Linked pairs started on a lying opponent in reach (the partner takes the id after): by L, R, C-down.
constexpr int16_t kActionPairLyingL = 45, kActionPairLyingR = 47, kActionPairLyingCDown = 49;
constexpr int16_t kActionHoldLead = 51, kActionHoldTaken = 52;      // a hold: the holding and the held side
constexpr int16_t kActionCounter = 53, kActionCountered = 54;       // a linked pair on a lying opponent (A)
constexpr int16_t kActionStruggle = 56;                             // struggling free by mashing
constexpr int16_t kActionHoldTicks = 58;                            // a held side that counts hold_tick_frames
constexpr int16_t kActionGuard = 59;                                // guarding while R is held
constexpr int16_t kActionGuardBroken = 60;                          // a guard struck from where it does not face
constexpr int16_t kActionDown = 61;                                 // down after a landing in pose 1
constexpr int16_t kActionLyingAtEnd = 62;                           // lying when the match has ended
constexpr int16_t kActionGrappleAttempt = 63;                       // A: reaching for a grapple
constexpr int16_t kActionGrappling = 64, kActionGrappled = 65;      // a standing grapple's two sides
constexpr int16_t kActionPairDefend = 68, kActionPairAttack = 69;   // a paired move
constexpr int16_t kActionComboAttack = 70, kActionComboDefend = 71; // a strike combo
constexpr int16_t kActionKeepHold = 72, kActionKeptHeld = 73;       // a move that keeps hold of the opponent
// the grapple's variant pair: started when the attacker has the variant option and is behind
constexpr int16_t kActionGrappleVariant = 74, kActionGrappleVariantTaken = 75;
constexpr int16_t kActionReversalAttack = 76, kActionReversed = 77; // a reversed move: the former defender attacks
constexpr int16_t kActionHolder = 78, kActionHeld = 79;             // a lock-up's winner and loser
constexpr int16_t kActionLyingAttack = 80;                          // B at a lying opponent
constexpr int16_t kActionRunLyingAttack = 81;                       // the same while running
constexpr int16_t kActionLyingHit = 82;                             // struck while lying
constexpr int16_t kActionSituationAttack = 83, kActionSituationDefend = 84; // a situation follow-up
constexpr int16_t kActionFollowAttack = 85, kActionFollowDefend = 86;       // the follow-up after it
constexpr int16_t kActionCounterFront = 87;                                 // countered from the front
constexpr int16_t kActionStandL = 88;      // L in the ring or on the floor, nothing else in reach
constexpr int16_t kActionToSide = 89;      // C-up: over the ropes to a ring side
constexpr int16_t kActionFromApron = 90;   // from the apron or the floor along the side
constexpr int16_t kActionRebound = 91;     // a rebound off the ropes, or an apron outcome
constexpr int16_t kActionRunEdgeStop = 92; // a run stopped at the ring's edge
// A at an opponent on the floor from the ring, or from the apron; 95 the same from a run.
constexpr int16_t kActionRingToFloor = 93, kActionApronToFloor = 94;
constexpr int16_t kActionApronDive = 95;
constexpr int16_t kActionApronIntoRing =
    96; // A from the apron at an opponent in the ring      // A from the apron at an opponent on the floor
constexpr int16_t kActionRopeLineAttack = 97;                           // A along a rope line while running
constexpr int16_t kActionCarryHolder = 105, kActionCarryHeld = 106;     // a carry
constexpr int16_t kActionGrappleHolder = 107, kActionGrappleHeld = 108; // a grapple hold
constexpr int16_t kActionTeamLead = 109, kActionTeamPartner = 110, kActionTeamVictim = 111; // a team move
constexpr int16_t kActionPlacedAttack = 112, kActionPlacedVictim = 113; // a move placed by the ring side
constexpr int16_t kActionFloorCUp = 116;                                // C-up on the floor toward a direction
constexpr int16_t kActionToApron = 117;                                 // an entrance's way out to its apron
constexpr int16_t kActionTagOut = 120; // at its own corner: handing over to the partner
constexpr int16_t kActionPresented = 121;
// L at a dazed opponent in reach: a linked pair (the partner takes 125).
constexpr int16_t kActionPairDazedL = 124; // shown in the presentation before the match

} // namespace match
