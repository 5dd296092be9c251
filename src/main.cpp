// Program entry: one App on the stack, whose run() gives the exit status.
#include "app.h"

int main(int argc, char** argv) {
    App app;
    return app.run(argc, argv);
}
