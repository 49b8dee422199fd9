# Sources of src/measure
