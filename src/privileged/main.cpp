// tarnwick-privileged-step: the only program Tarnwick runs with administrator
// rights. See core/gate/PrivilegedSteps.h.
#include <iostream>
#include <string>
#include <vector>

#include "core/gate/PrivilegedSteps.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return tarnwick::gate::PrivilegedSteps::run(arguments, std::cerr);
}
