/*
 * Gathers the monitor's work area and the message font's metrics and hands them to core's line
 * fitting, with a callback that measures a string in pixels; if the system refuses the queries,
 * the text comes back unchanged.
 */
#include "platform/win32/win32_box_text.h"

#include "core/text.h"

namespace platform::win32 {

std::string FitToMonitor(HWND owner, const std::string& text) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  NONCLIENTMETRICSA metrics{};
  metrics.cbSize = sizeof metrics;
  if (!GetMonitorInfoA(MonitorFromWindow(owner, MONITOR_DEFAULTTOPRIMARY), &monitor) ||
      !SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    return text;
  }
  HDC dc = GetDC(nullptr);
  if (!dc) return text;
  HFONT font = CreateFontIndirectA(&metrics.lfMessageFont);
  // Without the font, measuring goes on in the one the screen context already holds.
  HGDIOBJ old_font = font ? SelectObject(dc, font) : nullptr;
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  const RECT& work = monitor.rcWork;
  const core::BoxText box =
      core::BoxTextFor(work.right - work.left, work.bottom - work.top, tm.tmAveCharWidth, tm.tmHeight);
  const std::string fitted = core::FitBoxText(text, box, [dc](const std::string& s) {
    SIZE size{};
    GetTextExtentPoint32A(dc, s.data(), static_cast<int>(s.size()), &size);
    return static_cast<int>(size.cx);
  });
  // The old font goes back first: a font still selected into a context must not be deleted.
  if (old_font) SelectObject(dc, old_font);
  if (font) ::DeleteObject(font);
  ReleaseDC(nullptr, dc);
  return fitted;
}

}  // namespace platform::win32
