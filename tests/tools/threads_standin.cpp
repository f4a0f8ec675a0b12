// A program of a side job, for the test of the lift of the side jobs' priority: it starts the
// threads it is told to beside its main one, says "ready" on standard output, and then each of them
// waits until the program is ended.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
    const int threads = argc > 1 ? std::atoi(argv[1]) : 1;
    for (int i = 0; i < threads; ++i) {
        std::thread([] {
            for (;;) pause();
        }).detach();
    }
    std::puts("ready");
    std::fflush(stdout);
    for (;;) pause();
}
