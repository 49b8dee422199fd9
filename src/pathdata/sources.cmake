# Sources of src/pathdata
