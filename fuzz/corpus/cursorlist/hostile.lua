cursorlist = {
  { TGAName = "nan", XHotspot = 0/0, YHotspot = 1 },
  { TGAName = "inf", XHotspot = 1, YHotspot = 1/0 },
  { TGAName = "huge", XHotspot = -1e300, YHotspot = 2147483648 },
  { TGAName = "../../escape", XHotspot = 2147483647, YHotspot = -2147483648 },
  { TGAName = 7, XHotspot = "1", YHotspot = {} },
  { XHotspot = 1 },
  "not a table",
  nested = { cursorlist = { TGAName = "x" } },
}
