# The fuzz targets, each with its sources and the libraries it exercises,
# in one place for both builds of them: the libFuzzer build (fuzz/) links
# its instrumented copies of the stackshot_ libraries, the seed replay
# (fuzz/seed_replay/) the ordinary ones. A target's seeds are in
# fuzz/corpus/NAME for the target NAME_fuzzer.
set(stackshot_fuzz_folder ${CMAKE_CURRENT_LIST_DIR})
set(stackshot_fuzz_targets
  yaml_writer listing inspection inspection_json json_quick_reader batch_inspection compose flags lookup
  windows_command_line)

set(stackshot_fuzz_yaml_writer_sources yaml_writer_fuzzer.cpp fuzz_tree_decoder.cpp)
set(stackshot_fuzz_yaml_writer_libraries yaml_roundtrip_support stackshot_yaml)
set(stackshot_fuzz_listing_sources listing_fuzzer.cpp)
set(stackshot_fuzz_listing_libraries stackshot_docker)
set(stackshot_fuzz_inspection_sources inspection_fuzzer.cpp)
set(stackshot_fuzz_inspection_libraries stackshot_docker)
set(stackshot_fuzz_inspection_json_sources inspection_json_fuzzer.cpp)
set(stackshot_fuzz_inspection_json_libraries stackshot_docker nlohmann_json::nlohmann_json)
set(stackshot_fuzz_json_quick_reader_sources json_quick_reader_fuzzer.cpp)
set(stackshot_fuzz_json_quick_reader_libraries stackshot_docker)
set(stackshot_fuzz_batch_inspection_sources batch_inspection_fuzzer.cpp)
set(stackshot_fuzz_batch_inspection_libraries stackshot_docker)
set(stackshot_fuzz_compose_sources compose_fuzzer.cpp)
set(stackshot_fuzz_compose_libraries yaml_roundtrip_support stackshot_compose stackshot_docker nlohmann_json::nlohmann_json)
set(stackshot_fuzz_flags_sources flags_fuzzer.cpp)
set(stackshot_fuzz_flags_libraries stackshot_cli)
set(stackshot_fuzz_lookup_sources lookup_fuzzer.cpp)
set(stackshot_fuzz_lookup_libraries stackshot_platform)
set(stackshot_fuzz_windows_command_line_sources windows_command_line_fuzzer.cpp)
set(stackshot_fuzz_windows_command_line_libraries stackshot_platform)
