// dump-players PLAYER.DAT: prints the host game's player file as a table of the fields the
// church uses.

#include <cstdio>
#include <exception>

#include "sample_lord.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dump-players PLAYER.DAT\n");
    return 2;
  }
  try {
    std::fputs(tools::PlayerTable(tools::ReadPlayers(argv[1])).c_str(), stdout);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "dump-players: %s\n", failure.what());
    return 1;
  }
  return 0;
}
