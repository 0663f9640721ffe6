// What the graphics layer's inner loops cost on the processor.
//
// The routines are C++, not x86 code, so each charges the cycles its original loop would take. The figures
// are cycles of an 80486 (instruction timings of the i486 programmer's reference, the loop's instructions
// added up, cache hits assumed); Machine::Cycles scales them by the clock of the selected processor.
// Video-memory bytes and port accesses are charged by the machine at its bus speeds; work-buffer traffic
// (string moves and table reads in conventional memory) is charged with Machine::ChargeRamBytes.
#pragma once

#include <cstdint>

namespace dawnsight::cost {

// clang-format off
inline constexpr int64_t kRepMovsbPerByte      = 3;   // REP MOVSB / STOSB: 3 cycles a byte on a 486
inline constexpr int64_t kRepMovswPerWord      = 3;   // REP MOVSW / STOSW: 3 cycles a word
inline constexpr int64_t kCallOverhead         = 20;  // procedure entry, argument loads, return
inline constexpr int64_t kRowSetup             = 12;  // per-row pointer arithmetic of a blit
inline constexpr int64_t kPortLoopPerColour    = 8;   // a fade's per-colour loop: index load, 3 compares
inline constexpr int64_t kPcxPerByte           = 9;   // LODSB, compare with C0h, branch, store, column test
inline constexpr int64_t kPcxPerRunPixel       = 2;   // a run written with REP STOSB-like loop
inline constexpr int64_t kPlanarPixel          = 10;  // plane from column, shift, address for a planar put
inline constexpr int64_t kTransparentTest      = 1;   // OR AL,AL / JZ
inline constexpr int64_t kSineWarpPerBlock     = 22;  // 2x2 block: table look-up, address, two MOVSW
inline constexpr int64_t kSegmentOpPerByte     = 3;   // LODSB, ADD/SHR, STOSB over a 64 KB segment
inline constexpr int64_t kAveragePerWord       = 8;   // two loads, AND 0FEFEh, SHR, ADD, STOSW
inline constexpr int64_t kBlendPerPixel        = 11;  // two XLAT-style word look-ups, ADD, SHR 6, STOSB
inline constexpr int64_t kBlendTableEntry      = 6;   // IMUL-free table set-up, per entry of both tables
inline constexpr int64_t kMosaicPerBlockLine   = 6;   // sample, fill set-up (the fill costs REP STOSB)
inline constexpr int64_t kRotoZoomPerPixel     = 9;   // 32-bit ADD, two shifts, row*320 from table, load, store
inline constexpr int64_t kZoomBlitPerBlock     = 14;  // two word loads, two word stores, accumulator step
inline constexpr int64_t kGifPerCode           = 40;  // bit extraction across bytes, table walk set-up
inline constexpr int64_t kGifPerPixel          = 6;   // stack push and pop, quarter store
inline constexpr int64_t kQuadEdgeEntry        = 14;  // 32-bit add, shift, clamp, three table stores
inline constexpr int64_t kQuadColumnSetup      = 45;  // two table reads, compare, one 16-bit DIV (24 cycles)
inline constexpr int64_t kQuadSpanPixel        = 3;   // MOV [DI],AH / ADD AX,DX / ADD DI,320
inline constexpr int64_t kPlasmaPerWord        = 12;  // four sine look-ups with byte adds, two word stores
inline constexpr int64_t kStarPerStar          = 70;  // two IDIVs (about 27 cycles each) and the tests
// The effect parts' own loops.
inline constexpr int64_t kRandomCall           = 45;  // Random(n): 32-bit LCG step in 16-bit code, MUL by n
inline constexpr int64_t kFlameBlurPerByte     = 18;  // eight byte loads added into a word, SHR 3, store
inline constexpr int64_t kFlameDrawPerByte     = 5;   // LODSB, OR AL,AL, JZ, ADD AL,100, store
inline constexpr int64_t kFuelPerPair          = 8;   // word load from the screen, two compares, store
inline constexpr int64_t kBurnDrawPerPair      = 4;   // LODSB, ADD AL,100, MOV AH,AL, STOSW
inline constexpr int64_t kPixelMove            = 6;   // MOV AL,ES:[SI]; MOV ES:[DI],AL; pointer steps, LOOP
inline constexpr int64_t kRemnantPerPixel      = 5;   // load, compare with 1, select 95 or 0, store
inline constexpr int64_t kRotateAxis           = 60;  // four IMULs (13 cycles each), two adds, two SARs
inline constexpr int64_t kProjectPoint         = 70;  // two IMULs and two 32-by-16 IDIVs
inline constexpr int64_t kMorphCorner          = 80;  // two IMULs, two SARs with floor, two adds
inline constexpr int64_t kPlasmaPicPerPixel    = 10;  // four sine look-ups with byte adds, picture SHL 2, test, store
inline constexpr int64_t kJellyPerPixel        = 7;   // ADD, SHR 8, CMP, load from the picture row, STOSB
inline constexpr int64_t kWaveFactor           = 60;  // two byte MULs and two DIVs by 40 per scaled table entry
inline constexpr int64_t kTableRotateEntry     = 4;   // MOV byte, DEC, JNZ per entry of a rotated table
inline constexpr int64_t kWaveSpriteBlock      = 80;  // DIV for kx (24), three 16-bit MULs (13 each), tests
inline constexpr int64_t kGlyphCall            = 25;  // DrawScrollGlyph: call, position tests, return
inline constexpr int64_t kPixelRemap           = 6;   // LODSB, two range compares, SUB, STOSB
inline constexpr int64_t kReal48Sine           = 1500; // a sine in the run-time library's 6-byte real arithmetic
// clang-format on

}  // namespace dawnsight::cost
