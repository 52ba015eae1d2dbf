// quillet entry point: runs the command line on the process's standard
// output and standard error and exits with the status it gives.
#include <new>
#include <string>
#include <vector>

#include "base/output.h"
#include "cmd/root.h"

int main(int argc, char** argv) {
  using quillet::base::Output;
  Output out(Output::FdSink(1));
  Output err(Output::FdSink(2), 1);  // unbuffered, so notices keep their place
  std::vector<std::string> args(argv + 1, argv + argc);
  int status;
  try {
    status = quillet::cmd::Execute(args, out, err);
  } catch (const std::bad_alloc&) {
    // Reading files already turns this into an error of its own; anything
    // else that runs out of memory still ends with a message, not an abort.
    err << "Error: out of memory\n";
    status = 1;
  }
  (void)err.Flush();  // nowhere left to report a failed write
  return status;
}
