// The main of every benchmark program that has none of its own.
#include "bench/bench_run.h"

int main(int argc, char** argv) { return bzbench::runBenchmarks(argc, argv); }
