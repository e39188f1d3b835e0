#include "app/startup.h"

int main(int argc, char** argv) { return app::run_pennywren(argc, argv); }
