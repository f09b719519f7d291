/*
 * Checks the exact JSON and debug text of the built-in catalogue entry, how scores are turned into
 * JSON numbers, the text for HTTP status codes, and Content-Range header parsing. Each test pins
 * exact output strings, so any change to field order, spelling or number formatting fails here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "models/http_get.h"
#include "models/http_status.h"
#include "models/model_catalogue.h"
#include "models/model_info.h"

namespace murmel::models {
namespace {

// The whole dump is compared as one string, so it fixes both key order and value formatting; the
// catalogue must hold exactly one entry.
TEST(ModelInfo, BuiltInEntryAsTheFrontEndReceivesIt) {
  auto catalogue = built_in_catalogue();
  ASSERT_EQ(catalogue.size(), 1u);
  EXPECT_EQ(to_json(catalogue[0]).dump(),
            R"({"id":"parakeet-tdt-0.6b-v3","name":"Parakeet V3",)"
            R"("description":"Fast and accurate. Supports 25 European languages.",)"
            R"("filename":"parakeet-tdt-0.6b-v3-int8","url":"https://models.murmel.app/parakeet-v3-int8.tar.gz",)"
            R"("size_mb":478,"is_downloaded":false,"is_downloading":false,"partial_size":0,"is_directory":true,)"
            R"("engine_type":"Parakeet","accuracy_score":0.8,"speed_score":0.85,"supports_translation":false,)"
            R"("is_recommended":true,"supported_languages":["bg","hr","cs","da","nl","en","et","fi","fr","de",)"
            R"("el","hu","it","lv","lt","mt","pl","pt","ro","sk","sl","es","sv","ru","uk"],)"
            R"("supports_language_selection":false,"is_custom":false})");
}

TEST(ModelInfo, DebugTextNamesEveryField) {
  ModelInfo info = built_in_catalogue("https://h")[0];
  // Clearing the url lets the expected text show the empty-optional form "None"; the filled form
  // is checked after the main comparison.
  info.url.reset();
  // A whole-number score must still print with ".0" in the debug text.
  info.accuracy_score = 1.0f;
  info.supported_languages = {"pt", "es"};
  EXPECT_EQ(debug_text(info),
            "ModelInfo { id: \"parakeet-tdt-0.6b-v3\", name: \"Parakeet V3\", "
            "description: \"Fast and accurate. Supports 25 European languages.\", "
            "filename: \"parakeet-tdt-0.6b-v3-int8\", url: None, size_mb: 478, is_downloaded: false, "
            "is_downloading: false, partial_size: 0, is_directory: true, engine_type: Parakeet, "
            "accuracy_score: 1.0, speed_score: 0.85, supports_translation: false, is_recommended: true, "
            "supported_languages: [\"pt\", \"es\"], supports_language_selection: false, is_custom: false }");
  info.url = "https://h/x";
  EXPECT_NE(debug_text(info).find("url: Some(\"https://h/x\")"), std::string::npos);
}

// A float such as 0.8f widened to double would print as 0.800000011920929, so the expected text is
// the shortest form that round-trips as a 32-bit float; NaN and infinity have no JSON number form
// and become null.
TEST(ModelInfo, ScoresInShortestFloat32Form) {
  const struct {
    float value;
    const char* json;
  } cases[] = {
      {0.8f, "0.8"},   {0.85f, "0.85"},
      {0.1f, "0.1"},   {1.0f, "1.0"},
      {0.0f, "0.0"},   {1e-7f, "1e-07"},
      {std::numeric_limits<float>::quiet_NaN(), "null"},
      {std::numeric_limits<float>::infinity(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(shortest_float_json(c.value).dump(), c.json) << c.value;
}

// A code with no known phrase still keeps its number, followed by a placeholder.
TEST(HttpStatus, ReasonPhrases) {
  const struct {
    long status;
    const char* text;
  } cases[] = {{404, "404 Not Found"},
               {500, "500 Internal Server Error"},
               {416, "416 Range Not Satisfiable"},
               {503, "503 Service Unavailable"},
               {299, "299 <unknown status code>"}};
  for (const auto& c : cases) EXPECT_EQ(status_text(c.status), c.text);
}

TEST(HttpGet, ContentRangeParsing) {
  // Each part of the result is optional: "*" in place of the range leaves first unset, and "*" as
  // the length leaves complete unset.
  auto r = parse_content_range("bytes 1000-4999/5000");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->first, 1000u);
  EXPECT_EQ(r->last, 4999u);
  EXPECT_EQ(r->complete, 5000u);

  r = parse_content_range("bytes */5000");
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->first);
  EXPECT_EQ(r->complete, 5000u);

  r = parse_content_range("bytes 0-9/*");
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->complete);

  // Rejected inputs: empty, unit alone, a unit other than bytes, a reversed range, both parts
  // unknown, a non-numeric bound, and no length part.
  for (const char* bad : {"", "bytes", "items 0-9/10", "bytes 9-0/10", "bytes */*", "bytes x-9/10", "bytes 0-9"}) {
    EXPECT_FALSE(parse_content_range(bad)) << bad;
  }
}

}  // namespace
}  // namespace murmel::models
