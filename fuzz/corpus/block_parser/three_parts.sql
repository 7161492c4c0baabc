BEGIN
KORVI_DARWIN_CORE_IMPORT.PKG_IMPORT.INS_VALUES(
     i_Excel_row_ID => '2',
     i_Name => 'O''Brien',
     i_x => -3.5e2);
END;
