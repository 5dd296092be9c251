// Program entry. The command line and the window come with the shell; until
// then the program only names itself.
#include <cstdio>

int main() {
    std::printf("Corvella 1.0\n");
    return 0;
}
