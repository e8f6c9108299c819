# The watermark records: layouts, digests, tamper rows, JPEG tables, the
# parsers on cut and random input, the key setting.
orv_add_gtest(watermark_records_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/watermark_records_test.cpp
  LIBS zplayer_base zplayer_watermark
  LABELS libzplayer watermark
  TIMEOUT 300)
