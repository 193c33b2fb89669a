synced_values = {
  num_actions = 2000000000,
  block_ratio = "x",
  delay = -1e300,
}
