# Sources of src/svg
