/*
 * Hands the arguments after the program's name to read_handed_over_output and exits with its
 * status.
 */
#include "process/output_reader.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    return brenvik::read_handed_over_output(
        std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
