// Stands in for an application's executable: it does nothing but stay alive
// until it is told to end, so that a process runs from inside a bundle.
#include <unistd.h>

int main() {
    for (;;) pause();
}
