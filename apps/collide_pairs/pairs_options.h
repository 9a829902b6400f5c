// collide_pairs' command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/pairs_merge/pairs_bucket.h"

struct PairsOptions {
  std::vector<std::string> inputs;  // record files, or partial results with --sum
  std::string list;                 // a file naming more inputs, one path a line
  std::string svg_path;
  std::string json_path;  // the report as JSON; "-" standard output in place of the text
  std::string title;
  std::string out_path;  // --out: the partial result of --bucket
  bool force = false;
  bool sum = false;
  bool check = false;  // --check: each record file's state (apps/collide_pairs/record_check.h)
  bool bucketed = false;
  PairsBucket bucket;
  bool memory_given = false;
  uint64_t memory = 0;  // bytes
  bool help = false;
  bool version = false;
};

// `args` are the arguments after the program's name, read by the rules of
// lib/cli/command_line.h; every operand is an input. Returns false with
// the reason on a command line that is not one, or that mixes the forms
// (--bucket needs --out and takes no --svg, --json or --title; --sum takes no
// --bucket or --memory; --check takes no other option but --list; no input
// at all).
bool parse_pairs_options(const std::vector<std::string>& args, PairsOptions& options, std::string& error);

// "B/P" with 1 <= P <= kMaxBucketBits and B < 2^P.
bool parse_bucket(const std::string& text, PairsBucket& bucket);
// Bytes: decimal digits with an optional K, M, G or T (powers of 1024).
bool parse_memory(const std::string& text, uint64_t& bytes);
