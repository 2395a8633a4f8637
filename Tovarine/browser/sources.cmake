# The studio's browsing views, sharing and saving, and clip drag and drop.
