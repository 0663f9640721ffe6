// The viewer's console messages, printed through DOS before the screen is taken over.
//
// Every message is code page 437 text with the bytes that go before and after it, written with DOS
// function 09h as one string ended by "$" (which is not printed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pxo94nfo {

struct Viewer;

struct Message {
  std::string_view before;
  std::string_view text;
  std::string_view after;
};

// Part of the text in code page 437: 0FEh square, 0FBh check, 0AFh guillemet, 0E4h sigma, 0E1h sharp s.
inline constexpr Message kBanner{"\n\r ", "\xFE PARALLAX Orchid Information Package v1.0 \xE1" "9", "\n\r"};
inline constexpr Message kVgaFound{"\n\r ", "\xFB VGA-Card found!", ""};
inline constexpr Message kVgaMissing{"\n\r ", "\xAF No VGA-Card found!", "\n\r"};
inline constexpr Message kAdLib{"\n\r ", "? The question is AdLib od NotAdLib. Equal!", ""};
inline constexpr Message kUnwrapping{"\n\n\r   ", "uNwRaPiNg...", ""};
inline constexpr Message kGoodbye{"\n\r ", "\xE4 Have a nice DOS...", "\n\r"};
inline constexpr Message kSpinnerPrefix{"\r ", "", ""};
inline constexpr Message kCorrupt{"\n\r ", "\xAF This PXO-nFo-Package is corrupt! Leech a correct version! Sorry...", "\n\r"};
inline constexpr Message kWriteProtected{"\n\r ", "\xAF Disk is writeprotected! Why? Intro will be shown...", "\n\r"};
inline constexpr Message kVirgin{"\n\r ", "\xAF You got a virgin copy of our PXO-nFo-Package #1! Be proud!", ""};
inline constexpr Message kSameDrive{"\n\r ", "\xAF This copy of the PXO-nFo-Package #1 is still on the same drive!", ""};
inline constexpr Message kNewDrive{"\n\r ", "\xAF This copy of the PXO-nFo-Package #1 found a new drive! Thanks!", ""};

// The longest message with its bytes before and after, without the "$".
inline constexpr size_t kMessageMax = 95;
constexpr bool Fits(const Message& m) { return m.before.size() + m.text.size() + m.after.size() <= kMessageMax; }
static_assert(Fits(kBanner) && Fits(kVgaFound) && Fits(kVgaMissing) && Fits(kAdLib) && Fits(kUnwrapping) &&
              Fits(kGoodbye) && Fits(kCorrupt) && Fits(kWriteProtected) && Fits(kVirgin) && Fits(kSameDrive) &&
              Fits(kNewDrive));

// Prints one message with DOS function 09h.
void Print(Viewer& v, const Message& m);
// Prints one character with DOS function 02h.
void PrintChar(Viewer& v, uint8_t c);
// Waits for one key through keyboard BIOS function 00h.
void WaitKey(Viewer& v);
// The exit codes: a normal end, and the two fatal ends (no VGA; own file corrupt, missing or unreadable).
inline constexpr uint8_t kNormalExitCode = 0;
inline constexpr uint8_t kFatalExitCode = 1;

// Ends the process with DOS function 4Ch (the run-time library's Halt).
[[noreturn]] void EndProcess(Viewer& v, uint8_t code);

}  // namespace pxo94nfo
