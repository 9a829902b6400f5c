// The entry of every searcher program: no arguments, the whole search as it
// always was; otherwise the command line of core/slice_args.h, read and
// checked before the table is allocated.
#pragma once

#include "core/driver.h"
#include "core/key_position.h"
#include "core/slice_args.h"
#include "platform/file_io.h"

template <class Plan>
int searcher_main(int argc, char** argv, const char* name) {
  if (argc <= 1) return run_search<Plan>();
  std::vector<std::string> args = program_arguments(argc, argv);
  args.erase(args.begin());  // the program's own name
  const uint64_t total = enumeration_key_count(Plan::kKeyBits);
  const SearcherCommand command = parse_searcher_command(args, total);
  if (command.action != SearcherAction::kSlice) return run_searcher_command(command, name, Plan::kKeyBits);
  if (!print_slice_first_line(command.k, command.n, name, Plan::kKeyBits)) return kOutputFailureStatus;
  const SliceRange slice = slice_range(command.k, command.n, total);
  return run_search<Plan>(&slice);
}
