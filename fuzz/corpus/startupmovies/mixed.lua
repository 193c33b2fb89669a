movies = { 7, { 'nested' }, x = 'named', [1.5] = 'half', 'last' }
