screen = { widgets = {
	{ name = "artSwatch", kind = "art", rect = { 0.1, 0.3, 0.1, 0.2 }, fill = 0xFF808080, bands = { 0x46CC3, 0x46CC4, 7 } },
	{ name = "artBad", kind = "art", bands = { 1, 2.5, 0x7FFFFFFF, 0x80000000 } },
	{ name = "lstRows", kind = "customlist", rect = { 0.5, 1.0, 0.0, 1.0 },
	  rows = { row = { { name = "art", kind = "art", rect = { 0.0, 0.5, 0.0, 1.0 }, bands = { 9, 10, 11, 12, 13 } } } } },
} }
