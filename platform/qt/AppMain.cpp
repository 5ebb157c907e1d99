// main: what the class library's entry point does, for the program (tests have their own).
#include "../AfxWin.h"

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
