# Sources of src/trace
