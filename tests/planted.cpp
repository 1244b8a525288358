// A library that is none of the program's, put under the names of the program's
// own libraries in a folder it checks: loading it makes the program fail.
int quellmarPlantedLibrary = 1;
