movies = { 'intro', 'studio', 'legal' }
