# Sourced by the scripts that make a Wine prefix for the Windows programs.
#
#   wine_link_cjk_fonts WINE   links a CJK font to the fonts the window's text is drawn in, in the
#                              prefix of WINEPREFIX (Wine's own fonts have no Chinese glyphs, so
#                              the captions would show as boxes)
#
# Tahoma is the window's font; the status bar and message boxes use the system's dialog fonts,
# which are Tahoma too under Wine.
wine_link_cjk_fonts() {
  local font
  for font in Tahoma "MS Shell Dlg" "MS Shell Dlg 2"; do
    DISPLAY='' "$1" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
      /v "$font" /t REG_MULTI_SZ /d 'NotoSansCJK-Regular.ttc,Noto Sans CJK SC' /f >/dev/null 2>&1
  done
}
