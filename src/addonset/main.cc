/*
 * Entry point: runs AddonsetMain on the arguments and returns its status.
 */
#include "addonset/addonset.h"

int main(int argc, char** argv) { return addonset::AddonsetMain(argc, argv); }
