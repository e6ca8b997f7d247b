// make-sample-lord [--without-church] DIR: writes a sample LORD directory with invented players
// into DIR, with the church installed unless --without-church is given.

#include <cstdio>
#include <exception>
#include <string_view>

#include "sample_lord.h"

int main(int argc, char** argv) {
  tools::SampleLord sample;
  if (argc == 3 && std::string_view(argv[1]) == "--without-church") {
    sample.ChurchInstalled = false;
    ++argv;
    --argc;
  }
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: make-sample-lord [--without-church] DIR\n");
    return 2;
  }
  try {
    tools::MakeSampleLord(argv[1], sample);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "make-sample-lord: %s\n", failure.what());
    return 1;
  }
  std::printf("Sample LORD directory written to %s\n", argv[1]);
  return 0;
}
