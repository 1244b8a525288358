// The benchmark's rows for controls that hold lists of captions (tab sets,
// tabbed notebooks, radio groups) and for Alt plus a letter on large forms.
#pragma once

// Prints the rows; needs a QApplication. Arguments as the benchmark got them:
// --no-lists skips these rows, --lists-only prints only them and ends the program;
// --list-sizes=N,N... and --key-sizes=N,N... choose the sizes.
void RunListBenchmarks(int argc, char **argv);
