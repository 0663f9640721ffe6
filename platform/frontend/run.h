// Running a program on the virtual PC from the host's command line.
//
// RunProgram parses the options every program takes (see the README), builds the Machine from them,
// connects the outputs they ask for (window, frame log, PNG frames, screenshots, sound, video, trace,
// key script) and runs the program's main procedure on the machine until the program ends (DOS
// function 4Ch or a run-time error), the run reaches --until, or the window is closed. It returns the
// host process's exit code: the program's exit code, 0 for --until, 2 for bad options. A headless run
// without a key script says once on standard error when the program waits for a key.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace pc {

struct ProgramInfo {
  std::string name;                       // "dawnsight"
  std::string description;                // one line for --help
  std::vector<std::string> cards;         // the cards whose options it offers (devices/cards.h): "gus", "adlib"
  std::string prompt;                     // the DOS prompt line shown on the screen at start, with the command
  bool reads_keys = false;                // the program reads the keyboard: --keys FILE is offered
  std::string help;                       // for --help after the options: the program's keys, environment, files
  // The program's parts (the show's effect parts, the viewer's screens) for --part: the trace event
  // that begins one is part_event followed by its name, and parts lists the names.
  std::string part_event;
  std::vector<std::string> parts;
  std::function<void(Machine&)> main;     // the program; ends by Machine::Exit or by returning (exit code 0)
};

int RunProgram(int argc, char** argv, const ProgramInfo& program);

// The keys of the window, as --help lists them.
std::string WindowKeysHelp(const std::string& program);

// The part a trace event begins (the name after program.part_event), or an empty string.
std::string PartBegun(const ProgramInfo& program, std::string_view event);

}  // namespace pc
