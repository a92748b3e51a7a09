// Needs nothing of the C++ runtime.
int main(int argc, char**) { return argc % 2; }
