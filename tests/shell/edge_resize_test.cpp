/*
 * Checks that resize_edge maps a pointer position in a 1240 × 800 window to the edge or corner it
 * would resize from, and to none in the interior.
 */
#include "shell/edge_resize.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ResizeEdge, BandAlongEveryEdgeAndCorner) {
  using kestrune::shell::resize_edge;
  struct Case {
    double x;
    double y;
    std::optional<GdkWindowEdge> edge;
  };
  constexpr int w = 1240;
  constexpr int h = 800;
  // The cases put the band at 6 units: 5.9 is still the corner while y = 6 is inside, and x = 1234
  // (w − 6) is the east edge while 1233.9 is not.
  constexpr Case cases[] = {
      {0, 0, GDK_WINDOW_EDGE_NORTH_WEST},     {5.9, 5.9, GDK_WINDOW_EDGE_NORTH_WEST},
      {620, 0, GDK_WINDOW_EDGE_NORTH},        {620, 6, std::nullopt},
      {1239, 0, GDK_WINDOW_EDGE_NORTH_EAST},  {1234, 400, GDK_WINDOW_EDGE_EAST},
      {1233.9, 400, std::nullopt},            {0, 400, GDK_WINDOW_EDGE_WEST},
      {0, 799, GDK_WINDOW_EDGE_SOUTH_WEST},   {620, 794, GDK_WINDOW_EDGE_SOUTH},
      {1239, 799, GDK_WINDOW_EDGE_SOUTH_EAST}, {620, 400, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(resize_edge(c.x, c.y, w, h), c.edge);
  }
}

}  // namespace
