// collide_pairs: merges the sampled records of one search (a whole search's
// file, or its slices') and judges the pairs among them against an ideal
// hash; or merges one bucket of them, or sums the buckets' results.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "apps/collide_pairs/pairs_options.h"
#include "apps/collide_pairs/record_check.h"
#include "lib/cli/command_line.h"
#include "lib/cli/exit_status.h"
#include "lib/cli/printable_text.h"
#include "lib/log_report/path_list.h"
#include "lib/log_report/log_report_json.h"
#include "lib/pairs_merge/pairs_bucket.h"
#include "lib/pairs_merge/sample_file_scan.h"
#include "lib/pairs_merge/pairs_json.h"
#include "lib/pairs_merge/pairs_report.h"
#include "lib/pairs_merge/pairs_set.h"
#include "lib/pairs_merge/pairs_speed.h"
#include "lib/pairs_merge/pairs_merge_sort.h"
#include "lib/pairs_merge/pairs_svg.h"
#include "lib/pairs_merge/pairs_verdict.h"
#include "lib/platform/file_io.h"
#include "lib/platform/memory_info.h"
#include "lib/platform/scratch_dir.h"
#include "lib/report_common/input_file.h"
#include "lib/report_common/output_files.h"

namespace {

constexpr char kProgram[] = "collide_pairs";
// Sizes both piece buffers of ReadBuffers and is handed to reserve_merge_sort as well, so 65,536
// records is the most that one fread can bring in.
constexpr size_t kReadRecords = 1 << 16;  // records read at once
constexpr uint64_t kFallbackMemory = uint64_t{1} << 30;  // when the system does not say what is free
// 2^27 is 134,217,728 records, far more than the 65,536 of one piece, so a single piece can cross
// at most one multiple and print at most one progress line.
constexpr uint64_t kReadProgressRecords = uint64_t{1} << 27;
// Half of the 64-bit range, so that two values capped at it can be added without wrapping; the
// running sum in read_headers relies on this.
constexpr uint64_t kNoSize = ~uint64_t{0} / 2;  // the records a pipe may hold
constexpr uint64_t kMaxResultBytes = uint64_t{1} << 30;  // a partial result is small; refuse a huge file

// The limits are written out by hand here, while parse_bucket tests kMaxBucketBits and the exit
// statuses come from exit_status.h. Changing one of those, or the option table in
// pairs_options.cpp, means changing this text too.
constexpr const char* kUsage =
    "Usage: collide_pairs [--svg FILE] [--json FILE] [--force] [--memory BYTES]\n"
    "                     [--title TEXT] FILE... | --list LISTFILE\n"
    "       collide_pairs --bucket B/P --out RESULT [--memory BYTES] FILE... | --list LISTFILE\n"
    "       collide_pairs --sum [--svg FILE] [--json FILE] [--force] [--title TEXT]\n"
    "                     RESULT... | --list LISTFILE\n"
    "       collide_pairs --check FILE... | --list LISTFILE\n"
    "Reads the record files that searchers write with --pairs DIR (SEARCHER.pairs\n"
    "of a whole search, or SEARCHER.slice-K-of-N.pairs of its slices, any number\n"
    "of them as one search) and prints how the sampled keys compare with an\n"
    "ideal 128-bit hash: the records against the count expected, the pairs of\n"
    "keys whose hashes are equal in all 128 bits (all counted, at most 65,536\n"
    "listed), and the birthday curves (pairs whose h2 agrees in its top b bits,\n"
    "b = 24..64, or its low b bits, and whose h1 agrees in its low b bits outside\n"
    "the sampled ones), each point with its 99 % bound, all of them judged\n"
    "together (Bonferroni).\n"
    "\n"
    "  --svg FILE       also write a plot of the birthday curves\n"
    "  --json FILE      also write the report as JSON (schema 1:\n"
    "                   docs/json-schema.md), written whole under another name,\n"
    "                   then renamed; - writes it to standard output in place\n"
    "                   of the text report\n"
    "  --force          write the plot, the JSON or RESULT over a file that collide_pairs\n"
    "                   did not write (never over a file that is read)\n"
    "  --memory BYTES   sort in memory up to this many bytes of records, else in\n"
    "                   sorted runs on disk (in TMPDIR, or beside RESULT);\n"
    "                   digits with an optional K, M, G or T; default half the\n"
    "                   memory available\n"
    "  --title TEXT     the report's title (default: the searcher's name)\n"
    "  --list LISTFILE  also read the files that LISTFILE names, one path a line\n"
    "  --bucket B/P     merge only the records whose h2 begins with the P bits B\n"
    "                   (1 <= P <= 24) and write the partial result to --out\n"
    "  --out RESULT     the partial result of --bucket\n"
    "  --sum            join the partial results of all 2^P buckets of one P\n"
    "                   into the report of one merge\n"
    "  --check          print each record file's state, one line each: \"complete\n"
    "                   D FILE\" (a whole header of D bits and the end mark last),\n"
    "                   \"short D FILE\" (no end mark last: stopped, or cut;\n"
    "                   \"short - FILE\" for a header cut short), or \"none -\n"
    "                   FILE\" (no such file, or no valid header); reads only\n"
    "                   each file's header and last record\n"
    "  -h, --help       print this text\n"
    "  --version        print the version\n"
    "Options with a value take it as --opt VALUE or --opt=VALUE; after --, every\n"
    "argument is a FILE.\n"
    "\n"
    "Exit status: 0 like an ideal hash (--bucket: the result is written;\n"
    "--check: every state printed); 2 far from an ideal hash; 1 a file that\n"
    "cannot be read or is refused, or no verdict; 3 the report, the plot, the\n"
    "JSON, RESULT or the states could not be written; 64 a bad command line.\n";

void print_error(const std::string& message) { std::fprintf(stderr, "collide_pairs: %s\n", message.c_str()); }

// Clears errno first because a short write need not set it, and a stale value would name the wrong
// cause. The flush is tested first in the condition, so it runs even after a short fwrite: text
// still in the buffer may meet a full disk only there.
bool write_all(FILE* out, const std::string& text, const std::string& what) {
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  if (std::fflush(out) == 0 && written && !std::ferror(out)) return true;
  print_error("cannot write " + what + ": " + (errno != 0 ? std::strerror(errno) : "write error"));
  return false;
}

// Gives a directory to put files beside `path`: "out/r.txt" gives "out", "/r.txt" keeps the slash
// and gives "/", and a bare "r.txt" gives ".". The slash at index 0 needs its own case, since
// cutting before it would leave an empty string.
std::string directory_of(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

// Opens an input, refusing one that is an output.
FILE* open_checked(const std::string& path, const std::vector<OutputFile>& outputs) {
  // The comparison with the outputs needs the identity that open_input fills in, so it can only
  // follow the open, and a refusal has to close the stream again. On success the caller owns the
  // stream.
  FileIdentity identity;
  std::string error;
  FILE* in = open_input(path, identity, error);
  if (in == nullptr) {
    print_error("cannot open " + path + ": " + error);
    return nullptr;
  }
  if (!check_input_not_output(outputs, identity, path, error)) {
    std::fclose(in);
    print_error(error);
    return nullptr;
  }
  return in;
}

// The record files once their headers are read. A regular file is opened
// again for its records, in slice order after the checks across files (a
// million slices' files cannot all stay open); anything else, a pipe, gives
// its bytes once, so it stays open at its first record.
struct RecordInputs {
  // The three vectors run parallel to the paths: index i is the same file in each. The slice order
  // is kept apart, as a list of indexes, so none of them is ever sorted.
  std::vector<SampleHeader> headers;
  std::vector<FileIdentity> identities;
  // An entry is owned here until merge_files takes the stream out and sets it to nullptr.
  std::vector<FILE*> kept_open;  // nullptr for a regular file
};

// Sets each closed entry to nullptr, so a second call does nothing, and streams already handed to
// read_records are not closed twice.
void close_kept(RecordInputs& inputs) {
  for (FILE*& in : inputs.kept_open)
    if (in != nullptr) {
      std::fclose(in);
      in = nullptr;
    }
}

// Reads every header, and which file each is; `records` gets how many
// records the files can hold. A header cut short is placed by its file's
// name, as long as another file's header is whole. On failure no file is
// left open.
bool read_headers(const std::vector<std::string>& paths, const std::vector<OutputFile>& outputs,
                  RecordInputs& inputs, uint64_t& records) {
  // Sized up front so that each file fills its own index. kept_open starts as all nullptr, which
  // lets close_kept run after a failure at any file.
  inputs.headers.resize(paths.size());
  inputs.identities.resize(paths.size());
  inputs.kept_open.assign(paths.size(), nullptr);
  std::vector<SampleHeader>& headers = inputs.headers;
  std::vector<FileIdentity>& identities = inputs.identities;
  std::string first_cut;  // why the first header cut short is not whole
  records = 0;
  for (size_t i = 0; i < paths.size(); ++i) {
    FILE* in = open_checked(paths[i], outputs);
    if (in == nullptr) {
      close_kept(inputs);
      return false;
    }
    std::string error, placing;
    const bool read = read_sample_header(in, headers[i], error);
    // Taken from the open stream, not from the path, so it belongs to the very file whose header
    // was just read; reopen_at_records compares against it later.
    identities[i] = open_file_identity(in);
    // Only a stream whose header was read whole is kept. A pipe with a bad or cut header is closed
    // like a regular file, so the branches below need not close anything.
    if (read && !identities[i].regular) inputs.kept_open[i] = in;
    else std::fclose(in);
    // A cut header that its file's name can place is not an error yet. The file adds no room to
    // `records`, and its reason is kept in case no other header turns out whole.
    if (!read && headers[i].cut_short && place_cut_header(paths[i], error, headers[i], placing)) {
      if (first_cut.empty()) first_cut = paths[i] + ": " + error;
      continue;
    }
    if (!read) {
      // `placing` holds text when place_cut_header was tried and gave a reason of its own; that
      // reason is printed in place of the header's.
      print_error(!placing.empty() ? placing : paths[i] + ": " + error);
      close_kept(inputs);
      return false;
    }
    // A pipe or a device says nothing of its size: room for the budget then.
    const uint64_t room =
        identities[i].regular ? (identities[i].size - headers[i].header_bytes) / kSampleRecordBytes : kNoSize;
    // Both terms are at most kNoSize, so the sum cannot wrap, and the cap keeps that true for the
    // next file. One pipe is enough to bring the total to kNoSize.
    records = std::min(kNoSize, records + room);
  }
  // An index equal to the size means that no header is whole, which leaves nothing to describe the
  // search by. merge_files relies on this refusal when it indexes headers with the same call.
  if (first_whole_header(headers) == headers.size()) {
    print_error(first_cut + (headers.size() > 1 ? ", as is every other record file's" : ""));
    close_kept(inputs);
    return false;
  }
  return true;
}

// The pieces a file is read in, kept from file to file (a million slices).
struct ReadBuffers {
  // Holds exactly as many bytes as `records` has room for once decoded, so decoding a full piece
  // cannot run past the second vector.
  std::vector<unsigned char> bytes = std::vector<unsigned char>(kReadRecords * kSampleRecordBytes);
  std::vector<SampleRecord> records = std::vector<SampleRecord>(kReadRecords);
};

// Opens a regular file again at its first record, the file whose header
// was read and checked with the others (not one put in its place since).
FILE* reopen_at_records(const std::string& path, const SampleHeader& header, const FileIdentity& header_identity) {
  // Opens by path a second time, so the name may by now lead to a different file. The identities
  // are compared only when both are known; otherwise the file is accepted as it is.
  FILE* in = open_file(path, "rb");
  if (in == nullptr) {
    print_error("cannot open " + path + ": " + std::strerror(errno));
    return nullptr;
  }
  const FileIdentity identity = open_file_identity(in);
  if (identity.known && header_identity.known && !same_file(identity, header_identity)) {
    std::fclose(in);
    print_error(path + ": another file since its header was read");
    return nullptr;
  }
  if (std::fseek(in, static_cast<long>(header.header_bytes), SEEK_SET) != 0) {
    // Saved before fclose, which may change errno.
    const int seek_errno = errno;
    std::fclose(in);
    print_error("cannot read the records of " + path + ": " + std::strerror(seek_errno));
    return nullptr;
  }
  return in;
}

// Reads one file's records from `in` (at its first record; closed here):
// each checked, the sampled ones of the bucket to the sorter. Fills the
// file's summary.
bool read_records(FILE* in, const std::string& path, const SampleHeader& header, SampleScan& scan,
                  MergeSorters& sorters, ReadBuffers& buffers, uint64_t& records_read, SampleFileSummary& summary) {
  // Works in pieces: read after the bytes held over, decode the whole records, pass each through
  // the scan and then to the sorter, and move the torn tail to the front. The scan sees each
  // record in file order before the sorter does, and the first refusal stops both loops.
  std::string error;
  start_sample_scan(scan, header);
  std::vector<unsigned char>& bytes = buffers.bytes;
  std::vector<SampleRecord>& records = buffers.records;
  size_t held = 0;  // bytes of a record begun in the last piece
  bool ok = true;
  for (size_t got; ok && (got = std::fread(bytes.data() + held, 1, bytes.size() - held, in)) > 0;) {
    // If a piece ends 5 bytes into a record, those 5 bytes are left out of `whole`, moved to the
    // front below, and completed by the next fread. `held` stays below one record, so there is
    // always room to read more.
    const size_t whole = (held + got) / kSampleRecordBytes;
    decode_sample_records(bytes.data(), whole, records.data());
    for (size_t i = 0; i < whole && ok; ++i) {
      const SampleRecord& r = records[i];
      if (!scan_sample_record(scan, r, error)) {
        print_error(path + ": " + error);
        ok = false;
      } else if (r.position != 0 && !add_merge_record(sorters, r, error)) {
        print_error(error);
        ok = false;
      }
    }
    held = held + got - whole * kSampleRecordBytes;
    // The tail and its new place can overlap when few bytes were read, which memmove allows and
    // memcpy does not.
    std::memmove(bytes.data(), bytes.data() + whole * kSampleRecordBytes, held);
    const uint64_t before = records_read;
    records_read += whole;
    // Compares quotients, not remainders, because the count grows by whole pieces and would seldom
    // land exactly on a multiple.
    if (records_read / kReadProgressRecords != before / kReadProgressRecords)
      std::fprintf(stderr, "collide_pairs: read %llu records\n", static_cast<unsigned long long>(records_read));
  }
  // The stream's error flag and errno have to be read before fclose, which ends the stream and may
  // overwrite errno.
  const bool failed = std::ferror(in) != 0;
  const int read_errno = errno;
  std::fclose(in);
  // Reported only if no record was refused, so that a file gets one message.
  if (ok && failed) {
    print_error("could not read " + path + ": " + std::strerror(read_errno));
    ok = false;
  }
  if (!ok) return false;
  // Bytes still held at the end of the file are a record cut short; the scan is told of them
  // before its coverage goes into the summary.
  finish_sample_scan(scan, held);
  summary = {path, header.k, header.first, header.last, scan.coverage};
  return true;
}

// The merge of the record files, or of one bucket of them.
bool merge_files(const std::vector<std::string>& paths, const std::vector<OutputFile>& outputs,
                 const PairsOptions& options, PairsResult& result) {
  // Goes through the headers first, then the checks across files, and only then the records, so a
  // set that does not belong together is refused before any sorting. After the sorters are
  // started, failures only clear `ok`, so that the clean-up at the end runs on every path.
  RecordInputs inputs;
  std::vector<SampleHeader>& headers = inputs.headers;
  std::vector<size_t> order;
  std::string error;
  uint64_t records = 0;
  if (!read_headers(paths, outputs, inputs, records)) return false;
  if (!check_pairs_set(paths, headers, order, error)) {
    print_error(error);
    close_kept(inputs);
    return false;
  }
  // Taken from a whole header, since one cut short was placed only by its file's name.
  // read_headers has made sure that there is one.
  result = pairs_result_for(headers[first_whole_header(headers)]);
  uint64_t memory = options.memory;
  if (!options.memory_given) {
    const uint64_t available = available_memory_bytes();
    // An answer of 0 means that the amount is unknown, and 1 GiB is used. With 16 GiB available,
    // the sort gets 8 GiB.
    memory = available == 0 ? kFallbackMemory : available / 2;
  }
  MergeSorters sorters;
  // A bucket's sorted runs go beside its result, those of a whole merge to the system's temporary
  // directory. A null bucket makes the sorters take the records of every h2.
  start_merge_sort(sorters, memory, options.bucketed ? directory_of(options.out_path) : system_temp_dir(),
                   options.bucketed ? &options.bucket : nullptr, true);
  reserve_merge_sort(sorters, records, kReadRecords);
  SampleScan scan;
  ReadBuffers buffers;
  uint64_t records_read = 0;
  bool ok = true;
  for (size_t i = 0; i < order.size() && ok; ++i) {
    const size_t at = order[i];
    if (headers[at].cut_short) {
      // Such a file has no records to read, but it is still listed, with empty coverage and marked
      // as cut short, so that the result shows its slice.
      result.files.push_back({paths[at], headers[at].k, headers[at].first, headers[at].last, {}, true});
      continue;
    }
    FILE* in = inputs.kept_open[at];
    // Hands the stream over: read_records closes it whatever happens, so close_kept must no longer
    // find it here.
    inputs.kept_open[at] = nullptr;
    if (in == nullptr) in = reopen_at_records(paths[at], headers[at], inputs.identities[at]);
    SampleFileSummary summary;
    ok = in != nullptr && read_records(in, paths[at], headers[at], scan, sorters, buffers, records_read, summary);
    if (ok) result.files.push_back(std::move(summary));
  }
  // After a failure, the pipes that the loop did not reach are still open; after success there is
  // nothing left to close.
  close_kept(inputs);
  if (ok && !finish_merge_sort(sorters, result.tally, error)) {
    print_error(error);
    ok = false;
  }
  // Runs after success and failure alike, once the tally is filled, so it must not be skipped by
  // an earlier return.
  end_merge_sort(sorters);
  // 0 can stand for "none repeated" because records at position 0 are never given to the sorters.
  if (ok && result.tally.repeated_position != 0) {
    print_error("the record of position " + std::to_string(result.tally.repeated_position) +
                " is given twice: give each slice's record file once");
    ok = false;
  }
  return ok;
}

// Stops reading once the text reaches kMaxResultBytes, so a huge file costs little more than 1 GiB
// of memory. A file of exactly 2^30 bytes is already refused. errno is saved before fclose for the
// message.
bool read_text_file(const std::string& path, const std::vector<OutputFile>& outputs, std::string& text) {
  FILE* in = open_checked(path, outputs);
  if (in == nullptr) return false;
  text.clear();
  char chunk[1 << 16];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0 && text.size() < kMaxResultBytes;)
    text.append(chunk, got);
  const bool failed = std::ferror(in) != 0;
  const int read_errno = errno;
  std::fclose(in);
  if (failed) print_error("could not read " + path + ": " + std::strerror(read_errno));
  else if (text.size() >= kMaxResultBytes) print_error(path + ": far too long for a partial result");
  return !failed && text.size() < kMaxResultBytes;
}

// Parses each file into the same index of `results` and `buckets`, which lets sum_bucket_results
// match them with their paths. The first file that cannot be read or parsed ends the sum; `text`
// is reused from file to file.
bool sum_results(const std::vector<std::string>& paths, const std::vector<OutputFile>& outputs, PairsResult& sum) {
  std::vector<PairsResult> results(paths.size());
  std::vector<PairsBucket> buckets(paths.size());
  std::string text, error;
  for (size_t i = 0; i < paths.size(); ++i) {
    if (!read_text_file(paths[i], outputs, text)) return false;
    if (!parse_bucket_result(text, results[i], buckets[i], error)) {
      print_error(paths[i] + ": " + error);
      return false;
    }
  }
  if (!sum_bucket_results(paths, results, buckets, sum, error)) {
    print_error(error);
    return false;
  }
  return true;
}

// Writes standard output first and then the files, and goes on after a failure so that the other
// outputs still get their chance. A failed output outranks the verdict: the status is then
// kExitOutputFailure even if the hash was judged far from ideal.
int report(const PairsOptions& options, const std::vector<OutputFile>& outputs, const PairsResult& result) {
  PairsJudgement judgement = judge_pairs(result);
  if (judgement.too_small) judgement.speed = pairs_run_speed(result);
  // Shown on the terminal and in the plot alike; a plug-in's search by its hash.
  const std::string title = printable_text(!options.title.empty() ? options.title
                                           : result.has_plugin    ? plugin_search_title(result.plugin, result.searcher)
                                                                  : result.searcher);
  const bool json_to_stdout = options.json_path == kStandardOutputName;
  // Made once and used for standard output or for the file; without --json it stays empty and is
  // not written anywhere.
  const std::string json = options.json_path.empty() ? std::string() : pairs_json(title, result, judgement);
  bool output_failed = !write_all(stdout, json_to_stdout ? json : format_pairs_report(title, result, judgement),
                                  json_to_stdout ? "the JSON report to standard output" : "the report to standard output");
  std::string error;
  for (const OutputFile& output : outputs) {
    // The function that recognises an earlier output also tells the two kinds apart: is_pairs_svg
    // means the plot, any other the JSON. A third kind of report file would need its own case
    // here.
    const bool plot = output.written_by_us == is_pairs_svg;
    if (!write_output(output, plot ? render_pairs_svg(title, result, judgement) : json, error)) {
      print_error(error);
      output_failed = true;
    }
  }
  if (output_failed) return kExitOutputFailure;
  return verdict_exit_status(pairs_outcome(judgement));
}

}  // namespace

int main(int argc, char** argv) {
  use_binary_stdout();  // the same bytes as the Linux build: "\n", not "\r\n"
  std::vector<std::string> args = program_arguments(argc, argv);
  if (!args.empty()) args.erase(args.begin());  // the program's own name
  PairsOptions options;
  std::string error;
  if (!parse_pairs_options(args, options, error)) return refuse_command_line(kProgram, error);
  if (options.help) return print_usage(kProgram, kUsage);
  if (options.version) return print_version(kProgram);
  std::vector<OutputFile> outputs;
  if (!options.svg_path.empty()) outputs.push_back({options.svg_path, "the plot", is_pairs_svg, false, {}});
  if (!options.json_path.empty() && options.json_path != kStandardOutputName)
    outputs.push_back({options.json_path, "the JSON report", is_collide_pairs_json, true, {}});
  if (!options.out_path.empty())
    outputs.push_back({options.out_path, "the partial result", is_bucket_result, true, {}});
  // Comes before any input is read, so that an output that may not be replaced is refused before a
  // long merge and not after it.
  if (!check_outputs(outputs, options.force, error, "collide_pairs", "is it a record file?")) {
    print_error(error);
    return kExitFailure;
  }
  if (!options.list.empty() &&
      (!check_input_not_output(outputs, file_identity(options.list), "the list " + options.list, error) ||
       !read_path_list(options.list, {"list", "file"}, options.inputs, error))) {
    print_error(error);
    return kExitFailure;
  }
  if (options.check) return check_record_files(options.inputs);
  PairsResult result;
  if (options.sum) {
    if (!sum_results(options.inputs, outputs, result)) return kExitFailure;
    return report(options, outputs, result);
  }
  // Names are part of the partial result, so this is refused before the merge and not when the
  // result is written.
  if (options.bucketed)
    for (const std::string& path : options.inputs)
      if (path.find_first_of("\r\n") != std::string::npos) {
        print_error("a file name with a line end cannot go into a partial result: rename the file");
        return kExitFailure;
      }
  if (!merge_files(options.inputs, outputs, options, result)) return kExitFailure;
  if (!options.bucketed) return report(options, outputs, result);
  // The front entry is the partial result: parse_pairs_options demands --out with --bucket and
  // refuses --svg and --json there, so it is the only output.
  if (!write_output(outputs.front(), format_bucket_result(result, options.bucket), error)) {
    print_error(error);
    return kExitOutputFailure;
  }
  return kExitSuccess;
}
