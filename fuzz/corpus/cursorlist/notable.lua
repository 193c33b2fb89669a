cursorlist = "not a table"
