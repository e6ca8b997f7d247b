// make-sample-lord DIR: writes a sample LORD directory with invented players into DIR.

#include <cstdio>
#include <exception>

#include "sample_lord.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-sample-lord DIR\n");
    return 2;
  }
  try {
    tools::MakeSampleLord(argv[1]);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "make-sample-lord: %s\n", failure.what());
    return 1;
  }
  std::printf("Sample LORD directory written to %s\n", argv[1]);
  return 0;
}
